#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "PellomarCore/Core/KeyName.h"

// A keyboard layout for tests with the letters the tools' shortcuts use, as
// the X11 platform reports them (X key code) and as they are stored (the
// stored key code): A, S, D and N.
class LettersLayout final : public KeyboardLayout {
public:
    struct Letter {
        std::uint32_t x11KeyCode;
        std::uint32_t keyCode;
        const char* text;
    };
    static constexpr Letter letters[] = {{38, 0, "a"}, {39, 1, "s"}, {40, 2, "d"}, {57, 45, "n"}};

    std::optional<std::string> characters(std::uint32_t keyCode) const override {
        for (const Letter& l : letters)
            if (l.keyCode == keyCode) return l.text;
        return std::nullopt;
    }
    std::optional<std::uint32_t> keyCode(std::uint32_t nativeKeyCode, std::uint32_t) const override {
        for (const Letter& l : letters)
            if (l.x11KeyCode == nativeKeyCode) return l.keyCode;
        return std::nullopt;
    }
};
