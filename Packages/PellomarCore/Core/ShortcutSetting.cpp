/*
 * Reads and writes one shortcut in Defaults as JSON bytes.
 */
#include "PellomarCore/Core/ShortcutSetting.h"

std::optional<Shortcut> ShortcutSetting::value() const {
    auto data = defaults->data(key);
    if (!data) return defaultValue;
    return Shortcut::fromJSON(std::string(data->begin(), data->end()));
}

void ShortcutSetting::setValue(const std::optional<Shortcut>& shortcut) {
    DefaultsValue::Data bytes;
    // No shortcut stores empty bytes rather than removing the key, so the default no longer
    // applies and reading gives none.
    if (shortcut) {
        const auto json = shortcut->jsonText();
        bytes.assign(json.begin(), json.end());
    }
    defaults->set(key, DefaultsValue(std::move(bytes)));
}
