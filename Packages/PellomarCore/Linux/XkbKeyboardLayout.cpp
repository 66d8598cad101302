/*
 * Finds the characters a stored key code types. keymap() compiles and caches an xkb keymap: from
 * the X core keyboard when askDevice() found XKB on Qt's connection, from the system defaults
 * otherwise. characters() reads the live layout group from the server, builds a fresh state with
 * only Num Lock locked in that group, and asks it for the key's UTF-8 text or dead-key accent. The
 * native event filter that askDevice() installs once XKB is found drops the cached keymap on a
 * keyboard change, so the next question compiles it anew.
 */
#include "PellomarCore/Linux/XkbKeyboardLayout.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <map>
#include <memory>

#include "PellomarCore/Linux/StoredKeyCodes.h"
#include "PellomarCore/Linux/X11Support.h"

namespace {
// The accent a dead key shows, as its spacing character.
std::optional<std::string> deadKeyName(xkb_keysym_t sym) {
    // Spacing form of each accent, e.g. dead_acute shows as the acute accent character; dead keys
    // not listed get no name.
    static const std::map<xkb_keysym_t, std::string> names{
        {XKB_KEY_dead_grave, "`"},          {XKB_KEY_dead_acute, "\u00B4"},
        {XKB_KEY_dead_circumflex, "^"},     {XKB_KEY_dead_tilde, "~"},
        {XKB_KEY_dead_macron, "\u00AF"},    {XKB_KEY_dead_breve, "\u02D8"},
        {XKB_KEY_dead_abovedot, "\u02D9"},  {XKB_KEY_dead_diaeresis, "\u00A8"},
        {XKB_KEY_dead_abovering, "\u02DA"}, {XKB_KEY_dead_doubleacute, "\u02DD"},
        {XKB_KEY_dead_caron, "\u02C7"},     {XKB_KEY_dead_cedilla, "\u00B8"},
        {XKB_KEY_dead_ogonek, "\u02DB"},
    };
    auto it = names.find(sym);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// Checked byte by byte: UTF-8 continuation bytes are all 0x80 or above, so only ASCII controls and
// DEL match, such as the "\r" that Return types.
bool hasControlCharacter(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}
}  // namespace

XkbKeyboardLayout::XkbKeyboardLayout() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)), connection_(X11Support::connection()) {}

void XkbKeyboardLayout::askDevice() const {
    if (deviceAsked_) return;
    deviceAsked_ = true;
    // deviceAsked_ is already set, so a missing connection or a failed setup is never tried again.
    if (!connection_) return;
    if (xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbBaseEvent_, nullptr) == 1) {
        deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
    }
    // A failed extension setup leaves deviceId_ at -1; clearing connection_ then makes keymap()
    // and characters() use the default layout and never query the server.
    if (deviceId_ < 0)
        connection_ = nullptr;  // no XKB: fall back to the defaults
    else
        QCoreApplication::instance()->installNativeEventFilter(const_cast<XkbKeyboardLayout*>(this));
}

XkbKeyboardLayout::~XkbKeyboardLayout() {
    // The filter was installed only when the device was found, which is exactly when connection_
    // is still set after asking.
    if (deviceAsked_ && connection_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

xkb_keymap* XkbKeyboardLayout::keymap() const {
    // Without a context no keymap can be compiled; a failed compile leaves keymap_ null and is
    // tried again at the next call.
    if (keymap_ || !context_) return keymap_;
    askDevice();
    if (connection_)
        keymap_ = xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    else
        keymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap_;
}

std::optional<std::string> XkbKeyboardLayout::characters(std::uint32_t keyCode) const {
    auto key = StoredKeyCodes::find(keyCode);
    xkb_keymap* map = keymap();  // looks the device up first
    if (!key || !map) return std::nullopt;

    // The layout group the user types with now.
    xkb_layout_index_t group = 0;
    if (connection_) {
        // The live state supplies only the effective group; its modifiers are ignored, so keys
        // held right now do not change a key's name.
        if (xkb_state* live = xkb_x11_state_new_from_device(map, connection_, deviceId_)) {
            group = xkb_state_serialize_layout(live, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(live);
        }
    }
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(map), &xkb_state_unref);
    if (!state) return std::nullopt;
    xkb_mod_mask_t numLock = 0;
    xkb_mod_index_t numIndex = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_NUM);
    // Num Lock is locked below, so keypad keys give digits; a keymap without a Num Lock modifier
    // leaves the mask at 0.
    if (numIndex != XKB_MOD_INVALID) numLock = 1u << numIndex;
    // The group goes in as the locked layout, with all other modifiers clear.
    xkb_state_update_mask(state.get(), 0, 0, numLock, 0, 0, group);

    const xkb_keycode_t code = StoredKeyCodes::x11KeyCode(*key);
    char buffer[64];
    int size = xkb_state_key_get_utf8(state.get(), code, buffer, sizeof buffer);
    // A return of 0 means no text, and one at or above the buffer size means the text was cut;
    // both fall through to the dead-key lookup.
    if (size > 0 && static_cast<std::size_t>(size) < sizeof buffer) {
        std::string text(buffer, static_cast<std::size_t>(size));
        // Keys that type control characters, like Return or Escape, get no name.
        if (hasControlCharacter(text)) return std::nullopt;
        return text;
    }
    return deadKeyName(xkb_state_key_get_one_sym(state.get(), code));
}

bool XkbKeyboardLayout::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // With no cached keymap there is nothing to drop.
    if (eventType != "xcb_generic_event_t" || !message || !keymap_) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    // Byte 1 of an XKB event is its XKB subtype; subtypes 0 and 1 are the new-keyboard and map
    // notifications.
    const bool xkbChange = type == xkbBaseEvent_ && (reinterpret_cast<const std::uint8_t*>(event)[1] <= 1);
    if (type == XCB_MAPPING_NOTIFY || xkbChange) {
        xkb_keymap_unref(keymap_);
        keymap_ = nullptr;
    }
    // Always false, so Qt and other filters still see the event.
    return false;
}

std::optional<std::uint32_t> XkbKeyboardLayout::keyCode(std::uint32_t nativeKeyCode, std::uint32_t nativeSymbol) const {
    return StoredKeyCodes::virtualKeyCode(nativeKeyCode, nativeSymbol);
}
