#include "platform/WindowManagerMove.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// A manager names a few dozen features; the bound keeps a hostile root
// property from making us read megabytes.
constexpr std::uint32_t kMaxSupportedAtoms = 4096;
constexpr std::uint32_t kMoveDirection = 8;
// The request comes from an ordinary program, not a pager.
constexpr std::uint32_t kFromProgram = 1;

struct SFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, SFree>;

xcb_atom_t ExistingAtom(xcb_connection_t* pConnection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        pConnection, xcb_intern_atom(pConnection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Whether the manager lists the move among what it supports, on the root.
bool Supported(xcb_connection_t* pConnection, xcb_window_t root, xcb_atom_t feature)
{
    const xcb_atom_t supported = ExistingAtom(pConnection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || feature == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        pConnection, xcb_get_property(pConnection, 0, root, supported, XCB_ATOM_ATOM, 0, kMaxSupportedAtoms), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < n; ++i) {
        if (atoms[i] == feature)
            return true;
    }
    return false;
}

} // namespace

bool WindowManagerMove::Start(xcb_connection_t* pConnection, std::uint32_t window, int nHoldX, int nHoldY)
{
    if (pConnection == nullptr || xcb_connection_has_error(pConnection) != 0)
        return false;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(pConnection, xcb_get_geometry(pConnection, window), nullptr));
    if (!geometry)
        return false;
    const xcb_window_t root = geometry->root;
    const xcb_atom_t moveResize = ExistingAtom(pConnection, "_NET_WM_MOVERESIZE");
    if (!Supported(pConnection, root, moveResize))
        return false;
    // Where the window is now, as the server has it: the hand holds it
    // there, wherever the moves we asked for were left.
    const Reply<xcb_translate_coordinates_reply_t> corner(xcb_translate_coordinates_reply(
        pConnection, xcb_translate_coordinates(pConnection, window, root, 0, 0), nullptr));
    if (!corner)
        return false;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = moveResize;
    message.data.data32[0] = static_cast<std::uint32_t>(corner->dst_x + nHoldX);
    message.data.data32[1] = static_cast<std::uint32_t>(corner->dst_y + nHoldY);
    message.data.data32[2] = kMoveDirection;
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = kFromProgram;
    // The manager takes the pointer; the press gave it to us until now.
    xcb_ungrab_pointer(pConnection, XCB_CURRENT_TIME);
    xcb_send_event(pConnection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(pConnection);
    return true;
}

bool WindowManagerMove::ButtonHeld(xcb_connection_t* pConnection, std::uint32_t window)
{
    if (pConnection == nullptr || xcb_connection_has_error(pConnection) != 0)
        return false;
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(pConnection, xcb_query_pointer(pConnection, window), nullptr));
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
}

} // namespace platform
