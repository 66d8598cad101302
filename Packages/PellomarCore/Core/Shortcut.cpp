/*
 * Draws, stores and reads shortcuts: text() names the held modifiers and the key, jsonText and
 * fromJSON carry the key code and the raw modifier bits through JSON, and needsSuperFirst flags
 * the combinations that one window manager keeps for itself.
 */
#include "PellomarCore/Core/Shortcut.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/KeyName.h"

std::string Shortcut::text(const KeyboardLayout* layout) const {
    return text(KeyName::of(keyCode, layout));
}

std::string Shortcut::text(const std::string& keyName) const {
    // Drawn as Linux desktops draw accelerators: the modifiers' names in a
    // fixed order, joined with "+", the key's name last.
    std::string out;
    const auto add = [&out](const std::string& part) {
        // Skipping empty parts keeps a key with no name, or an empty modifier name, from leaving a
        // stray "+".
        if (part.empty()) return;
        if (!out.empty()) out += "+";
        out += part;
    };
    if (modifiers.contains(Modifiers::control)) add(CoreTexts::localized("Ctrl"));
    if (modifiers.contains(Modifiers::option)) add(CoreTexts::localized("Alt"));
    if (modifiers.contains(Modifiers::shift)) add(CoreTexts::localized("Shift"));
    if (modifiers.contains(Modifiers::command)) add(CoreTexts::localized("Super"));
    add(keyName);
    return out;
}

std::string Shortcut::jsonText() const {
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers.rawValue}}.dump();
}

std::optional<Shortcut> Shortcut::fromJSON(const std::string& text) {
    // Parses without exceptions; text that is not JSON comes back as a discarded value.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto k = j.find("keyCode");
    auto m = j.find("modifiers");
    if (k == j.end() || m == j.end()) return std::nullopt;
    if (!k->is_number_integer() || !m->is_number_integer()) return std::nullopt;
    // The key code must fit 32 unsigned bits: a negative value or anything above 4294967295 is
    // refused, so the cast below never truncates.
    if (k->is_number_unsigned()) {
        if (k->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    } else if (k->get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    // Modifiers are kept as raw signed bits, so only an unsigned value above INT64_MAX is refused;
    // negative values and unknown bits pass.
    if (m->is_number_unsigned() &&
        m->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return Shortcut(static_cast<std::uint32_t>(k->get<std::uint64_t>()), m->get<std::int64_t>());
}

bool needsSuperFirst(const std::optional<Shortcut>& shortcut, std::string_view windowManagerName) {
    if (!shortcut || !windowManagerName.starts_with("IceWM")) return false;
    using M = Shortcut::Modifiers;
    const M& held = shortcut->modifiers;
    return held.contains(M::command) && (held.contains(M::control) || held.contains(M::option) || held.contains(M::shift));
}
