/*
 * Implements the typed readers shared by every Defaults store, and the in-memory store. Each
 * reader asks the store's object() once and copies the value out only when it holds the wanted
 * type. MemoryDefaults keeps its map behind a shared_ptr, so copies made by sharing() see one
 * another's writes and removals.
 */
#include "PellomarCore/Core/Defaults.h"

DefaultsValue DefaultsValue::textList(const std::vector<std::string>& texts) {
    List list;
    list.reserve(texts.size());
    for (const auto& t : texts) list.emplace_back(t);
    return DefaultsValue(std::move(list));
}

std::optional<std::vector<std::string>> DefaultsValue::asTextList() const {
    const auto* list = asList();
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(list->size());
    for (const auto& v : *list) {
        const auto* t = v.asText();
        // One non-text element makes the whole list none; an empty list gives an empty vector.
        if (!t) return std::nullopt;
        out.push_back(*t);
    }
    return out;
}

namespace {
template <typename T, typename Get>
std::optional<T> typed(const Defaults& d, const std::string& key, Get get) {
    auto v = d.object(key);
    if (!v) return std::nullopt;
    // The getter points into v, so the value is copied here before v goes out of scope.
    if (const auto* p = get(*v)) return *p;
    return std::nullopt;
}
}  // namespace

std::optional<bool> Defaults::boolean(const std::string& key) const {
    return typed<bool>(*this, key, [](const DefaultsValue& v) { return v.asBoolean(); });
}
std::optional<std::int64_t> Defaults::integer(const std::string& key) const {
    return typed<std::int64_t>(*this, key, [](const DefaultsValue& v) { return v.asInteger(); });
}
std::optional<double> Defaults::real(const std::string& key) const {
    return typed<double>(*this, key, [](const DefaultsValue& v) { return v.asReal(); });
}
std::optional<std::string> Defaults::text(const std::string& key) const {
    return typed<std::string>(*this, key, [](const DefaultsValue& v) { return v.asText(); });
}
std::optional<std::vector<std::string>> Defaults::textList(const std::string& key) const {
    auto v = object(key);
    // Goes through asTextList, since typed() can only check one element type, not a list of texts.
    return v ? v->asTextList() : std::nullopt;
}
std::optional<DefaultsValue::Data> Defaults::data(const std::string& key) const {
    return typed<DefaultsValue::Data>(*this, key, [](const DefaultsValue& v) { return v.asData(); });
}
std::optional<DefaultsDate> Defaults::date(const std::string& key) const {
    return typed<DefaultsDate>(*this, key, [](const DefaultsValue& v) { return v.asDate(); });
}
std::optional<DefaultsValue::Dictionary> Defaults::dictionary(const std::string& key) const {
    return typed<DefaultsValue::Dictionary>(*this, key, [](const DefaultsValue& v) { return v.asDictionary(); });
}

std::optional<DefaultsValue> MemoryDefaults::object(const std::string& key) const {
    auto it = values_->find(key);
    if (it == values_->end()) return std::nullopt;
    return it->second;
}
void MemoryDefaults::set(const std::string& key, DefaultsValue value) {
    (*values_).insert_or_assign(key, std::move(value));
}
void MemoryDefaults::remove(const std::string& key) {
    // Removing an absent key does nothing.
    values_->erase(key);
}
