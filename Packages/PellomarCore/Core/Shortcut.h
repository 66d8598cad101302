#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class KeyboardLayout;

// One keyboard combination: a virtual key code (the stored key codes of this
// program's settings files; KeyboardLayout maps them to the keys of the
// machine) and a set of modifier keys.
struct Shortcut {
    // Bit set of modifier keys; other bits may come in from stored values and are kept.
    struct Modifiers {
        std::int64_t rawValue = 0;
        static constexpr std::int64_t control = 1;
        static constexpr std::int64_t option = 2;
        static constexpr std::int64_t shift = 4;
        static constexpr std::int64_t command = 8;
        bool contains(std::int64_t bit) const { return (rawValue & bit) != 0; }
        bool operator==(const Modifiers&) const = default;
    };

    std::uint32_t keyCode = 0;
    Modifiers modifiers;

    Shortcut() = default;
    Shortcut(std::uint32_t keyCode, std::int64_t modifiers) : keyCode(keyCode), modifiers{modifiers} {}

    // Usable as a global shortcut: control, option or command is held.
    bool isValid() const { return (modifiers.rawValue & 11) != 0; }
    // As Linux desktops draw it: "Ctrl+Alt+Shift+Super+N", the modifiers' names
    // in the user's language and the key's name on the given layout (with none,
    // only special keys are named).
    std::string text(const KeyboardLayout* layout) const;
    std::string text(const std::string& keyName) const;

    // {"keyCode": <unsigned 32-bit>, "modifiers": <integer>}
    std::string jsonText() const;
    // None when a key is missing, of the wrong type or out of range.
    static std::optional<Shortcut> fromJSON(const std::string& json);

    bool operator==(const Shortcut&) const = default;
};

// Whether `shortcut` works only with Super pressed before its other modifiers
// under the window manager of that name (WindowSystem::windowManagerName):
// IceWM takes a Super pressed after Ctrl, Alt or Shift for its own menu, so
// such a shortcut, pressed in the order it is written, never arrives.
bool needsSuperFirst(const std::optional<Shortcut>& shortcut, std::string_view windowManagerName);
