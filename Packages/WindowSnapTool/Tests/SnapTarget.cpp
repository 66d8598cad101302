// A small X client for the desktop tests: one plain top-level window without
// size hints, so the window manager places and sizes it exactly as asked.
//   snap-target <x> <y> <width> <height> [shadow|terminal]
// With "shadow" the window draws its own title bar, as GTK does: it asks for
// no decorations and declares an invisible shadow of 8 points at the left and
// right, 6 at the top and 10 at the bottom (_GTK_FRAME_EXTENTS).
// With "terminal" it is made as xterm makes its window: with a border of 1
// point, and sizes in steps of a character cell (6 x 13, plus 4 x 4).
// It prints its window id, then runs until the window is closed or killed.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    const bool shadow = argc == 6 && std::strcmp(argv[5], "shadow") == 0;
    const bool terminal = argc == 6 && std::strcmp(argv[5], "terminal") == 0;
    const auto x = static_cast<std::int16_t>(std::atoi(argv[1]));
    const auto y = static_cast<std::int16_t>(std::atoi(argv[2]));
    const auto w = static_cast<std::uint16_t>(std::atoi(argv[3]));
    const auto h = static_cast<std::uint16_t>(std::atoi(argv[4]));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, w, h, terminal ? 1 : 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "snap target";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::strlen(title), title);
    // Ask for the position given, as a program placed by the user would.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = w;
    hints[4] = h;
    if (terminal) {
        hints[0] |= 16 | 64 | 256;  // PMinSize, PResizeInc, PBaseSize
        hints[5] = 10;              // minimum size
        hints[6] = 17;
        hints[9] = 6;  // size steps
        hints[10] = 13;
        hints[15] = 4;  // base size
        hints[16] = 4;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    if (shadow) {
        const auto atom = [c](const char* name) {
            auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return a;
        };
        const std::uint32_t extents[] = {8, 8, 6, 10};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, extents);
        const std::uint32_t motif[] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
        const xcb_atom_t motifAtom = atom("_MOTIF_WM_HINTS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifAtom, motifAtom, 32, 5, motif);
    }
    xcb_map_window(c, window);
    xcb_flush(c);
    std::printf("%u\n", window);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool gone = (event->response_type & 0x7f) == XCB_DESTROY_NOTIFY;
        std::free(event);
        if (gone) break;
    }
    xcb_disconnect(c);
    return 0;
}
