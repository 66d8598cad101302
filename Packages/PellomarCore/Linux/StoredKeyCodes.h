#pragma once
#include <cstdint>
#include <optional>
#include <span>

// The table of stored key codes. The program stores key codes as the virtual key
// codes of the keyboards its settings files were first written on: a code names a key by its place on an
// ANSI keyboard (0 is the key where A is, 12 the key where Q is). This table ties
// each code to the Linux keyboard.
//
// Keys that type characters (letters, digits, punctuation, the space bar, the
// keypad) are matched by position, through their evdev code (X key code minus 8
// on every evdev-based X server: Xorg, Xwayland, Xvfb, Xvnc). The same physical
// key keeps its stored code whatever layout the user types with, and its name
// follows the layout (KeyName asks XkbKeyboardLayout what the key types), as on
// the keyboards the codes come from.
//
// Keys named by what they do (Return, Tab, Delete, Escape, the arrows, Home, End,
// Page Up and Down, Forward Delete, F1 to F12) are matched by their X keysym, so
// a key the user remapped (Caps Lock made Escape) counts as the key it now is.
namespace StoredKeyCodes {

struct Key {
    std::uint32_t virtualKeyCode;
    std::uint32_t evdevCode;  // the key's position
    std::uint32_t keysym;     // what the key types on a US layout with no modifier
    bool byKeysym;            // matched by keysym rather than by position
};

std::span<const Key> all();
std::optional<Key> find(std::uint32_t virtualKeyCode);

// The X key code of a key's position.
inline std::uint32_t x11KeyCode(const Key& key) {
    return key.evdevCode + 8;
}

// The virtual key code of a key event: its X key code and the keysym it produced
// (0 when unknown). None for keys the table does not hold (modifier keys among them).
std::optional<std::uint32_t> virtualKeyCode(std::uint32_t x11KeyCode, std::uint32_t keysym);

}  // namespace StoredKeyCodes
