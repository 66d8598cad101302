#pragma once
#include <optional>
#include <string>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Shortcut.h"

// A tool's shortcut kept as JSON data under its own key. The default applies
// only while the key holds no data; clearing stores empty data, which reads
// back as no shortcut, as does data that cannot be decoded.
struct ShortcutSetting {
    std::string key;
    std::optional<Shortcut> defaultValue;
    Defaults* defaults = nullptr;

    ShortcutSetting(std::string key, std::optional<Shortcut> defaultValue, Defaults& defaults)
        : key(std::move(key)), defaultValue(defaultValue), defaults(&defaults) {}

    std::optional<Shortcut> value() const;
    void setValue(const std::optional<Shortcut>& shortcut);
};
