#pragma once
#include <cstdint>
#include <optional>
#include <string>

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

    // Modifier flags of a key event, as key events report them.
    struct EventFlags {
        static constexpr std::uint64_t shift = 0x20000;
        static constexpr std::uint64_t control = 0x40000;
        static constexpr std::uint64_t option = 0x80000;
        static constexpr std::uint64_t command = 0x100000;
    };

    std::uint32_t keyCode = 0;
    Modifiers modifiers;

    Shortcut() = default;
    Shortcut(std::uint32_t keyCode, std::int64_t modifiers) : keyCode(keyCode), modifiers{modifiers} {}
    // From a key event's key code and modifier flags; flags other than the four modifiers are ignored.
    static Shortcut fromEvent(std::uint32_t keyCode, std::uint64_t modifierFlags);

    // Usable as a global shortcut: control, option or command is held.
    bool isValid() const { return (modifiers.rawValue & 11) != 0; }
    // The modifier mask used when registering a hot key.
    std::uint32_t carbonModifiers() const;
    // The glyphs of the modifiers (control, option, shift, command) and the key's name.
    std::string text() const;
    std::string text(const std::string& keyName) const;

    // {"keyCode": <unsigned 32-bit>, "modifiers": <integer>}
    std::string jsonText() const;
    // None when a key is missing, of the wrong type or out of range.
    static std::optional<Shortcut> fromJSON(const std::string& json);

    bool operator==(const Shortcut&) const = default;
};
