#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

// One key stroke as the key tap reads and writes it: the platform's virtual
// key code (the stored form shared with the shortcut tables) and the 64-bit
// modifier-flag word. Equal when both fields are equal.
struct KeyStroke {
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
    bool operator==(const KeyStroke&) const = default;
};

// The fixed tables of the Finder keys: which pressed keys are rewritten and
// into what, which focused elements mean the user is typing, and which
// modifiers leave every key alone.
namespace FinderKeyMap {
inline constexpr std::int64_t returnKey = 36;
inline constexpr std::int64_t deleteKey = 51;          // Backspace
inline constexpr std::int64_t forwardDeleteKey = 117;  // Delete
inline constexpr std::int64_t f2Key = 120;
inline constexpr std::int64_t oKey = 31;

inline constexpr std::uint64_t capsLockFlag = 0x10000;
inline constexpr std::uint64_t shiftFlag = 0x20000;
inline constexpr std::uint64_t controlFlag = 0x40000;
inline constexpr std::uint64_t optionFlag = 0x80000;
inline constexpr std::uint64_t commandFlag = 0x100000;
// Shift, Control, Option and Command; Caps Lock is not part of it.
inline constexpr std::uint64_t modifierMask = shiftFlag | controlFlag | optionFlag | commandFlag;

// The stroke a pressed key becomes; none for every other key.
std::optional<KeyStroke> replacement(std::int64_t keyCode);

// Focused-element roles that count as typing.
const std::set<std::string>& textRoles();
// Window subroles that count as a dialog in front.
const std::set<std::string>& dialogSubroles();
}  // namespace FinderKeyMap
