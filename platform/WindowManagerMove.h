#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace platform {

// Thread: the thread that owns the connection (the window thread).
// The X11 window manager's own move of a program's window, the one a title
// bar starts (_NET_WM_MOVERESIZE): where the manager ignores the moves a
// window asks for, it still moves the window with the hand this way, until
// the button is let go. The backend is WindowManagerMoveXcb.cpp.
class WindowManagerMove {
public:
    // Asks the manager to move window with the pointer while its first
    // button is held, the hand holding the window (nHoldX, nHoldY) device
    // pixels from its top-left corner, as when it took hold: a manager that
    // anchors its move there (as the message's position asks) moves the
    // window by the hand's whole travel. False when the manager offers no
    // such move.
    static bool Start(xcb_connection_t* pConnection, std::uint32_t window, int nHoldX, int nHoldY);

    // Whether the pointer's first button is still held: the manager's move
    // lasts until it is let go, and the window hears no release of it.
    [[nodiscard]] static bool ButtonHeld(xcb_connection_t* pConnection, std::uint32_t window);
};

} // namespace platform
