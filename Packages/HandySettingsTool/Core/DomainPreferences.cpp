/*
 * Implements the preference store over one Defaults store per domain, opened through the Opener on
 * first use and cached in domains_. value, set and remove each resolve the domain through
 * domain(), then read, write or erase the key there. convert turns a stored value into a flag or a
 * text.
 */
#include "HandySettingsTool/Core/DomainPreferences.h"

#include <cmath>

std::optional<std::filesystem::path> DomainPreferences::fileFor(const std::filesystem::path& folder, const std::string& domain) {
    // The global domain is checked before the name rules, so its dotted file name is not rejected.
    if (domain == PreferenceKey::globalDomain) return folder / ".GlobalPreferences.json";
    if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string::npos ||
        domain.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return folder / (domain + ".json");
}

std::optional<PreferenceValue> DomainPreferences::convert(const DefaultsValue& stored) {
    if (const bool* b = stored.asBoolean()) return PreferenceValue::flag(*b);
    // An integer such as 2 or -1 reads as on; only 0 reads as off.
    if (const auto* i = stored.asInteger()) return PreferenceValue::flag(*i != 0);
    // A real number counts by its whole part, as an integer read of it does.
    if (const double* r = stored.asReal()) return PreferenceValue::flag(std::fabs(*r) >= 1.0);
    if (const auto* t = stored.asText()) return PreferenceValue::text(*t);
    return std::nullopt;
}

Defaults* DomainPreferences::domain(const std::string& name) const {
    auto it = domains_.find(name);
    // A null result from the opener is cached too, so a domain that failed to open is not tried
    // again.
    if (it == domains_.end()) it = domains_.emplace(name, open_(name)).first;
    return it->second.get();
}

std::optional<PreferenceValue> DomainPreferences::value(const PreferenceKey& key) const {
    Defaults* store = domain(key.domain);
    if (!store) return std::nullopt;
    const auto stored = store->object(key.key);
    return stored ? convert(*stored) : std::nullopt;
}

void DomainPreferences::set(const PreferenceValue& value, const PreferenceKey& key) {
    Defaults* store = domain(key.domain);
    if (!store) return;
    if (const bool* b = value.asBool()) {
        store->set(key.key, *b);
    } else {
        // Any value that is not a flag is a text.
        store->set(key.key, *value.asString());
    }
}

void DomainPreferences::remove(const PreferenceKey& key) {
    if (Defaults* store = domain(key.domain)) store->remove(key.key);
}
