// wmctl: what a window manager does for the user's minimise and close, on a display that runs
// none (Xvfb in the tests), so that a test can drive the program as a user would.
//   wmctl iconify WINDOW   tells the window it is iconified (WM_STATE IconicState), as an
//                          ICCCM window manager does on the minimise button; unmapping is
//                          left to the program, which may hide the window itself
//   wmctl close WINDOW     asks the window to close (WM_DELETE_WINDOW), as the close button does
// WINDOW is a decimal or 0x-prefixed id (xdotool's). Exits 0 when the request was sent, 1 when the
// display cannot be reached, 2 on bad use.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
    const auto Cookie =
        xcb_intern_atom(Connection, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> Reply(
        xcb_intern_atom_reply(Connection, Cookie, nullptr), &std::free);
    return Reply ? Reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "iconify") != 0 && std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: wmctl iconify|close WINDOW\n");
        return 2;
    }
    char* End = nullptr;
    const unsigned long Id = std::strtoul(argv[2], &End, 0);
    if (End == argv[2] || *End != '\0' || Id == 0 || Id > 0xFFFFFFFFul) {
        std::fprintf(stderr, "wmctl: bad window id %s\n", argv[2]);
        return 2;
    }
    const auto Window = static_cast<xcb_window_t>(Id);

    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Connection) != 0) {
        std::fprintf(stderr, "wmctl: cannot open the display\n");
        xcb_disconnect(Connection);
        return 1;
    }
    if (std::strcmp(argv[1], "iconify") == 0) {
        const xcb_atom_t WmState = Atom(Connection, "WM_STATE");
        const std::uint32_t IconicState[2] = {3, XCB_WINDOW_NONE}; // state, icon window
        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Window, WmState, WmState, 32, 2,
                            IconicState);
    } else {
        xcb_client_message_event_t Event{};
        Event.response_type = XCB_CLIENT_MESSAGE;
        Event.format = 32;
        Event.window = Window;
        Event.type = Atom(Connection, "WM_PROTOCOLS");
        Event.data.data32[0] = Atom(Connection, "WM_DELETE_WINDOW");
        Event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(Connection, 0, Window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&Event));
    }
    // A round trip, so that the request has reached the server before we leave.
    std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    const int Failed = xcb_connection_has_error(Connection);
    xcb_disconnect(Connection);
    return Failed != 0 ? 1 : 0;
}
