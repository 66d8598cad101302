#include "PellomarCore/Core/Shortcut.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "PellomarCore/Core/KeyName.h"

Shortcut Shortcut::fromEvent(std::uint32_t keyCode, std::uint64_t flags) {
    std::int64_t m = 0;
    if (flags & EventFlags::control) m |= Modifiers::control;
    if (flags & EventFlags::option) m |= Modifiers::option;
    if (flags & EventFlags::shift) m |= Modifiers::shift;
    if (flags & EventFlags::command) m |= Modifiers::command;
    return Shortcut(keyCode, m);
}

std::uint32_t Shortcut::carbonModifiers() const {
    std::uint32_t out = 0;
    if (modifiers.contains(Modifiers::command)) out |= 0x100;
    if (modifiers.contains(Modifiers::shift)) out |= 0x200;
    if (modifiers.contains(Modifiers::option)) out |= 0x800;
    if (modifiers.contains(Modifiers::control)) out |= 0x1000;
    return out;
}

std::string Shortcut::text() const {
    return text(KeyName::of(keyCode));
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
