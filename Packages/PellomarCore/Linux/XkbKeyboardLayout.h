#pragma once
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <optional>
#include <string>

#include "PellomarCore/Core/KeyName.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

// What a key types on the user's current keyboard layout with no modifier held,
// so that key names follow the layout (the key where A is on a US keyboard is
// named Q on a French one). Reads the keymap and the active layout group of the
// X server's core keyboard through Qt's connection, and the default layout of
// the system (the RMLVO defaults, XKB_DEFAULT_* included) when there is no X
// display. Keypad keys are named by the digits they type, as on a keypad
// without a Num Lock key. Dead keys are named by the accent they put on the
// next letter. Main thread only.
class XkbKeyboardLayout final : public KeyboardLayout, public QAbstractNativeEventFilter {
public:
    XkbKeyboardLayout();
    ~XkbKeyboardLayout() override;
    XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
    XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

    std::optional<std::string> characters(std::uint32_t keyCode) const override;
    // Through the table of stored key codes: by position, or by keysym for keys named by what they do.
    std::optional<std::uint32_t> keyCode(std::uint32_t nativeKeyCode, std::uint32_t nativeSymbol) const override;

    // Drops the cached keymap when the server's keyboard changes.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xkb_keymap* keymap() const;

    xkb_context* context_ = nullptr;
    mutable xkb_keymap* keymap_ = nullptr;
    // The keyboard device is looked up at the first question, not while the program starts.
    void askDevice() const;
    mutable bool deviceAsked_ = false;
    mutable xcb_connection_t* connection_ = nullptr;
    mutable std::int32_t deviceId_ = -1;
    mutable std::uint8_t xkbBaseEvent_ = 0;
};
