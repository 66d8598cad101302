#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The user's current keyboard layout, as far as key names need it: the text
// that a key (by its stored virtual key code) types with no modifier held.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // None when the layout cannot name the key.
    virtual std::optional<std::string> characters(std::uint32_t keyCode) const = 0;
};

// The name of a key as shown after the modifier glyphs.
namespace KeyName {
// Fixed names for special keys first, then what the current layout types
// (upper-cased); "?" when nothing names the key.
std::string of(std::uint32_t keyCode);
// The fixed name of a special key, if it is one.
std::optional<std::string> special(std::uint32_t keyCode);
// The layout that of() asks; installed by the composition root (none: "?").
void setLayout(const KeyboardLayout* layout);
}  // namespace KeyName
