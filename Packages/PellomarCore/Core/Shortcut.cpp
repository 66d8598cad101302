#include "PellomarCore/Core/Shortcut.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "PellomarCore/Core/KeyName.h"

std::string Shortcut::text(const KeyboardLayout* layout) const {
    return text(KeyName::of(keyCode, layout));
}

std::string Shortcut::text(const std::string& keyName) const {
    std::string out;
    if (modifiers.contains(Modifiers::control)) out += "\u2303";
    if (modifiers.contains(Modifiers::option)) out += "\u2325";
    if (modifiers.contains(Modifiers::shift)) out += "\u21E7";
    if (modifiers.contains(Modifiers::command)) out += "\u2318";
    return out + keyName;
}

std::string Shortcut::jsonText() const {
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers.rawValue}}.dump();
}

std::optional<Shortcut> Shortcut::fromJSON(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto k = j.find("keyCode");
    auto m = j.find("modifiers");
    if (k == j.end() || m == j.end()) return std::nullopt;
    if (!k->is_number_integer() || !m->is_number_integer()) return std::nullopt;
    if (k->is_number_unsigned()) {
        if (k->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    } else if (k->get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    if (m->is_number_unsigned() &&
        m->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return Shortcut(static_cast<std::uint32_t>(k->get<std::uint64_t>()), m->get<std::int64_t>());
}
