#include "NewFileTool/Linux/X11KeyPoster.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"

bool X11KeyPoster::isTrusted() const {
    xcb_connection_t* c = X11Support::connection();
    if (!c) return false;
    const auto* extension = xcb_get_extension_data(c, &xcb_test_id);
    return extension && extension->present;
}

std::optional<std::string> X11KeyPoster::frontApplicationID() const {
    xcb_connection_t* c = X11Support::connection();
    if (!c) return std::nullopt;
    const auto window = X11Windows::activeWindow(c);
    if (!window) return std::nullopt;
    return X11Windows::applicationID(c, *window);
}

bool X11KeyPoster::post(Key key) {
    if (!isTrusted()) return false;
    xcb_connection_t* c = X11Support::connection();
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
    auto code = [&](xcb_keysym_t sym) -> xcb_keycode_t {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols.get(), sym), &std::free);
        return codes ? codes.get()[0] : XCB_NO_SYMBOL;
    };
    // Modifiers first, then the key; released in the opposite order.
    std::vector<xcb_keycode_t> keys;
    if (key == Key::pasteCut) {
        keys = {code(XK_Control_L), code(XK_v)};
    } else {
        keys = {code(XK_F2)};
    }
    for (auto k : keys) {
        if (k == XCB_NO_SYMBOL) return false;
    }
    for (auto k : keys) xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    return xcb_flush(c) > 0;
}
