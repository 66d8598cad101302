#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The user's current keyboard layout, as far as key names and the shortcut
// recorder need it: the text that a key (by its stored virtual key code) types
// with no modifier held, and the stored key code of a key event.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // None when the layout cannot name the key.
    virtual std::optional<std::string> characters(std::uint32_t keyCode) const = 0;
    // The stored key code of a key event, from the native key code and symbol the
    // window system reported with it (0 when unknown). None for keys that have no
    // stored code (modifier keys among them).
    virtual std::optional<std::uint32_t> keyCode(std::uint32_t nativeKeyCode, std::uint32_t nativeSymbol) const = 0;
};

// The name of a key as shown after the modifier glyphs.
namespace KeyName {
// Fixed names for special keys first, then what the current layout types
// (upper-cased); "?" when nothing names the key.
// With no layout only special keys have names.
std::string of(std::uint32_t keyCode, const KeyboardLayout* layout);
// The fixed name of a special key, if it is one.
std::optional<std::string> special(std::uint32_t keyCode);
}  // namespace KeyName
