/*
 * Turns a map of stored settings into a versioned JSON document and back. encode tags each value
 * with its type through encodeValue and checks the size after dumping; decode checks the size
 * first, bounds nesting while parsing, then rebuilds each value through decodeValue. Either
 * direction fails as a whole and never returns part of the map.
 */
#include "PellomarCore/Core/SuiteCodec.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "PellomarCore/Core/Base64.h"

using nlohmann::json;

namespace {

// Each value is an object with one key naming its type, so every type survives
// a round trip through the file. None for a value that would not read back: a
// number that is not finite, or nesting deeper than `maxDepth`.
std::optional<json> encodeValue(const DefaultsValue& v, int depth, int maxDepth) {
    // Each top-level value starts at depth 1; with maxDepth 2 a list of scalars passes, but a list
    // holding a non-empty list is refused, since the inner elements sit at depth 3.
    if (depth > maxDepth) return std::nullopt;
    switch (v.type()) {
        case DefaultsValue::Type::boolean:
            return json{{"bool", *v.asBoolean()}};
        case DefaultsValue::Type::integer:
            return json{{"int", *v.asInteger()}};
        case DefaultsValue::Type::real:
            // NaN and infinities are refused, since JSON has no number for them.
            if (!std::isfinite(*v.asReal())) return std::nullopt;
            return json{{"double", *v.asReal()}};
        case DefaultsValue::Type::text:
            return json{{"string", *v.asText()}};
        case DefaultsValue::Type::data:
            return json{{"data", Base64::encode(*v.asData())}};
        case DefaultsValue::Type::date:
            if (!std::isfinite(v.asDate()->secondsSinceReferenceDate)) return std::nullopt;
            return json{{"date", v.asDate()->secondsSinceReferenceDate}};
        case DefaultsValue::Type::list: {
            json arr = json::array();
            for (const auto& e : *v.asList()) {
                auto encoded = encodeValue(e, depth + 1, maxDepth);
                // One failing element fails the whole list, and through it the whole map.
                if (!encoded) return std::nullopt;
                arr.push_back(std::move(*encoded));
            }
            return json{{"array", std::move(arr)}};
        }
        case DefaultsValue::Type::dictionary: {
            json obj = json::object();
            for (const auto& [k, e] : *v.asDictionary()) {
                auto encoded = encodeValue(e, depth + 1, maxDepth);
                if (!encoded) return std::nullopt;
                obj[k] = std::move(*encoded);
            }
            return json{{"dict", std::move(obj)}};
        }
    }
    // Reached only for a type value outside the listed cases.
    return std::nullopt;
}

std::optional<DefaultsValue> decodeValue(const json& j, int depth, int maxDepth) {
    // Exactly one key per value object: an empty object or one with extra keys is refused.
    if (depth > maxDepth || !j.is_object() || j.size() != 1) return std::nullopt;
    const auto first = j.begin();
    const std::string tag = first.key();
    const json& v = first.value();
    if (tag == "bool" && v.is_boolean()) return DefaultsValue(v.get<bool>());
    if (tag == "int" && v.is_number_integer()) {
        // Integers above INT64_MAX are refused rather than wrapped to negative numbers.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return DefaultsValue(v.get<std::int64_t>());
    }
    // is_number also accepts integers, so {"double": 3} reads as 3.0.
    if (tag == "double" && v.is_number()) return DefaultsValue(v.get<double>());
    if (tag == "string" && v.is_string()) return DefaultsValue(v.get<std::string>());
    if (tag == "data" && v.is_string()) {
        auto bytes = Base64::decode(v.get<std::string>());
        if (!bytes) return std::nullopt;
        return DefaultsValue(std::move(*bytes));
    }
    if (tag == "date" && v.is_number()) return DefaultsValue(DefaultsDate{v.get<double>()});
    if (tag == "array" && v.is_array()) {
        DefaultsValue::List list;
        for (const auto& e : v) {
            auto d = decodeValue(e, depth + 1, maxDepth);
            if (!d) return std::nullopt;
            list.push_back(std::move(*d));
        }
        return DefaultsValue(std::move(list));
    }
    if (tag == "dict" && v.is_object()) {
        DefaultsValue::Dictionary dict;
        for (const auto& [k, e] : v.items()) {
            auto d = decodeValue(e, depth + 1, maxDepth);
            if (!d) return std::nullopt;
            dict.insert_or_assign(k, std::move(*d));
        }
        return DefaultsValue(std::move(dict));
    }
    // An unknown tag, or a known tag with a value of the wrong JSON type, fails.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SuiteCodec::encode(const std::map<std::string, DefaultsValue>& values, const Limits& limits) {
    json obj = json::object();
    for (const auto& [k, v] : values) {
        auto encoded = encodeValue(v, 1, limits.maxDepth);
        if (!encoded) return std::nullopt;
        obj[k] = std::move(*encoded);
    }
    std::string text;
    try {
        // Format 1 marks the layout; dump(1) indents with one space, and the newline ends the
        // file.
        text = json{{"format", 1}, {"values", std::move(obj)}}.dump(1) + "\n";
    } catch (const json::exception&) {
        return std::nullopt;  // a key or text that is not UTF-8
    }
    // The limit applies to the finished text, so a map is encoded in full before it can be refused
    // for size.
    if (text.size() > limits.maxBytes) return std::nullopt;
    return text;
}

std::optional<std::map<std::string, DefaultsValue>> SuiteCodec::decode(const std::string& text, const Limits& limits) {
    if (text.size() > limits.maxBytes) return std::nullopt;
    // Each stored level is two JSON levels (the type's object and its content),
    // below the document and its "values". Deeper input is refused while it is
    // parsed, before anything recurses over it.
    const int maxJsonDepth = 2 * limits.maxDepth + 2;
    bool tooDeep = false;
    json doc = json::parse(
        text,
        [&](int depth, json::parse_event_t, json&) {
            // tooDeep stays set, so one value nested too deep refuses the whole document, not only
            // that value.
            if (depth > maxJsonDepth) tooDeep = true;
            return !tooDeep;
        },
        false);
    if (tooDeep || doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto it = doc.find("values");
    // A document without a "values" object is refused; the "format" number is not checked.
    if (it == doc.end() || !it->is_object()) return std::nullopt;
    std::map<std::string, DefaultsValue> out;
    for (const auto& [k, v] : it->items()) {
        auto d = decodeValue(v, 1, limits.maxDepth);
        if (!d) return std::nullopt;
        out.insert_or_assign(k, std::move(*d));
    }
    return out;
}
