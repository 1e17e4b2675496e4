// A stand-in window manager for the program's window tests. It shows every
// window that asks and lets a window be placed while it is not shown, but
// ignores a shown window's requests to move itself, and answers nothing to
// them, as some desktops do. What it offers instead is its own move
// (_NET_WM_MOVERESIZE, the one a toolkit asks for): the window follows the
// pointer until the button is let go, held where the message says the hand
// took it, as the window-manager conventions have it.
//
// It prints one line when it serves the display and one for each thing a
// test may wait on:
//   ready
//   refused <window> <x> <y>   a shown window asked to move there
//   move <window> <x> <y>      its own move of the window there began
//   moved <window> <x> <y>     and ended with the window there
// It ends when the X server goes.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr uint32_t kMoveAction = 8;
constexpr uint32_t kCancelAction = 11;

struct SFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, SFree>;

xcb_atom_t Atom(xcb_connection_t* pConnection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        pConnection, xcb_intern_atom(pConnection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A move under way: the window, where it was at the start and where the
// hand holds it.
struct SMove {
    xcb_window_t window = XCB_WINDOW_NONE;
    int nWindowX = 0;
    int nWindowY = 0;
    int nPointerX = 0;
    int nPointerY = 0;
};

// Thread: the program's only thread.
// Serves one display: shows windows, refuses the moves of shown ones and
// runs its own move on request.
class CWindowManager {
public:
    explicit CWindowManager(xcb_connection_t* pConnection)
        : m_pConnection(pConnection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data->root)
        , m_moveResize(Atom(pConnection, "_NET_WM_MOVERESIZE"))
    {
    }

    bool Take()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const Reply<xcb_generic_error_t> error(xcb_request_check(
            m_pConnection, xcb_change_window_attributes_checked(m_pConnection, m_root, XCB_CW_EVENT_MASK, &mask)));
        if (error)
            return false;
        // Toolkits ask for the window manager's move only where it says it
        // has one: on the root, through a window that names the manager.
        const xcb_window_t check = xcb_generate_id(m_pConnection);
        xcb_create_window(m_pConnection, XCB_COPY_FROM_PARENT, check, m_root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t supportingCheck = Atom(m_pConnection, "_NET_SUPPORTING_WM_CHECK");
        for (const xcb_window_t window : { m_root, check })
            xcb_change_property(
                m_pConnection, XCB_PROP_MODE_REPLACE, window, supportingCheck, XCB_ATOM_WINDOW, 32, 1, &check);
        const char name[] = "tavdj-refusing-wm";
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, check, Atom(m_pConnection, "_NET_WM_NAME"),
            Atom(m_pConnection, "UTF8_STRING"), 8, sizeof name - 1, name);
        const xcb_atom_t supported[] = { m_moveResize, supportingCheck };
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, m_root, Atom(m_pConnection, "_NET_SUPPORTED"),
            XCB_ATOM_ATOM, 32, 2, supported);
        xcb_flush(m_pConnection);
        return true;
    }

    void Run()
    {
        while (xcb_generic_event_t* pRaw = xcb_wait_for_event(m_pConnection)) {
            const Reply<xcb_generic_event_t> event(pRaw);
            Handle(event.get());
            xcb_flush(m_pConnection);
        }
    }

private:
    void Handle(xcb_generic_event_t* pEvent)
    {
        switch (pEvent->response_type & 0x7F) {
        case XCB_MAP_REQUEST:
            xcb_map_window(m_pConnection, reinterpret_cast<xcb_map_request_event_t*>(pEvent)->window);
            break;
        case XCB_MAP_NOTIFY: {
            const auto* pMap = reinterpret_cast<xcb_map_notify_event_t*>(pEvent);
            if (!pMap->override_redirect)
                m_shown.insert(pMap->window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            m_shown.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(pEvent)->window);
            break;
        case XCB_DESTROY_NOTIFY:
            m_shown.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(pEvent)->window);
            break;
        case XCB_CONFIGURE_REQUEST:
            Configure(*reinterpret_cast<xcb_configure_request_event_t*>(pEvent));
            break;
        case XCB_CLIENT_MESSAGE:
            MoveResize(*reinterpret_cast<xcb_client_message_event_t*>(pEvent));
            break;
        case XCB_MOTION_NOTIFY: {
            const auto* pMotion = reinterpret_cast<xcb_motion_notify_event_t*>(pEvent);
            Follow(pMotion->root_x, pMotion->root_y);
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* pRelease = reinterpret_cast<xcb_button_release_event_t*>(pEvent);
            if (m_move.window != XCB_WINDOW_NONE) {
                const auto [x, y] = Follow(pRelease->root_x, pRelease->root_y);
                Say("moved " + std::to_string(m_move.window) + " " + std::to_string(x) + " " + std::to_string(y));
                EndMove();
            }
            break;
        }
        default:
            break;
        }
    }

    // Size, border and stacking as asked; the place only while the window
    // is not shown.
    void Configure(const xcb_configure_request_event_t& request)
    {
        uint16_t mask = request.value_mask;
        if (m_shown.count(request.window) != 0 && (mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y)) != 0) {
            Say("refused " + std::to_string(request.window) + " " + std::to_string(request.x) + " "
                + std::to_string(request.y));
            mask &= uint16_t(~(XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y));
        }
        uint32_t values[7];
        int n = 0;
        if (mask & XCB_CONFIG_WINDOW_X)
            values[n++] = uint32_t(int32_t(request.x));
        if (mask & XCB_CONFIG_WINDOW_Y)
            values[n++] = uint32_t(int32_t(request.y));
        if (mask & XCB_CONFIG_WINDOW_WIDTH)
            values[n++] = request.width;
        if (mask & XCB_CONFIG_WINDOW_HEIGHT)
            values[n++] = request.height;
        if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
            values[n++] = request.border_width;
        if (mask & XCB_CONFIG_WINDOW_SIBLING)
            values[n++] = request.sibling;
        if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
            values[n++] = request.stack_mode;
        if (mask != 0)
            xcb_configure_window(m_pConnection, request.window, mask, values);
    }

    void MoveResize(const xcb_client_message_event_t& message)
    {
        if (message.type != m_moveResize || message.format != 32)
            return;
        const uint32_t action = message.data.data32[2];
        if (action == kCancelAction) {
            EndMove();
            return;
        }
        if (action != kMoveAction || m_move.window != XCB_WINDOW_NONE)
            return;
        // The window keeps its place under the hand from the point the
        // message names: a move asked for after the hand has travelled
        // catches up with it. A button already let go starts none.
        const Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(m_pConnection, xcb_query_pointer(m_pConnection, m_root), nullptr));
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_pConnection, xcb_get_geometry(m_pConnection, message.window), nullptr));
        if (!pointer || !geometry || (pointer->mask & XCB_BUTTON_MASK_1) == 0)
            return;
        const Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(m_pConnection,
            xcb_grab_pointer(m_pConnection, 0, m_root, XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
            nullptr));
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
            return;
        m_move = { message.window, geometry->x, geometry->y, int(int32_t(message.data.data32[0])),
            int(int32_t(message.data.data32[1])) };
        Say("move " + std::to_string(message.window) + " " + std::to_string(geometry->x) + " "
            + std::to_string(geometry->y));
    }

    std::pair<int, int> Follow(int nPointerX, int nPointerY)
    {
        if (m_move.window == XCB_WINDOW_NONE)
            return {};
        const int x = m_move.nWindowX + nPointerX - m_move.nPointerX;
        const int y = m_move.nWindowY + nPointerY - m_move.nPointerY;
        const uint32_t values[] = { uint32_t(x), uint32_t(y) };
        xcb_configure_window(m_pConnection, m_move.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        return { x, y };
    }

    void EndMove()
    {
        if (m_move.window == XCB_WINDOW_NONE)
            return;
        xcb_ungrab_pointer(m_pConnection, XCB_CURRENT_TIME);
        m_move = {};
    }

    xcb_connection_t* m_pConnection;
    xcb_window_t m_root;
    xcb_atom_t m_moveResize;
    std::set<xcb_window_t> m_shown;
    SMove m_move;
};

} // namespace

int main()
{
    xcb_connection_t* pConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(pConnection)) {
        std::fprintf(stderr, "no X server at DISPLAY\n");
        return 1;
    }
    CWindowManager manager(pConnection);
    if (!manager.Take()) {
        std::fprintf(stderr, "another window manager serves the display\n");
        xcb_disconnect(pConnection);
        return 1;
    }
    Say("ready");
    manager.Run();
    xcb_disconnect(pConnection);
    return 0;
}
