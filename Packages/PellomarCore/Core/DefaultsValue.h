#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A date as stored in defaults: seconds since 1 January 2001, 00:00 UTC, the
// reference date of the stored formats this program shares.
struct DefaultsDate {
    double secondsSinceReferenceDate = 0;
    bool operator==(const DefaultsDate&) const = default;
};

// One stored value with its type kept: a Boolean never reads as the text
// "false", an integer is not a double, data is not text.
class DefaultsValue {
public:
    using Data = std::vector<std::uint8_t>;
    using List = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    enum class Type { boolean, integer, real, text, data, date, list, dictionary };

    DefaultsValue(bool v) : v_(v) {}
    DefaultsValue(int v) : v_(static_cast<std::int64_t>(v)) {}
    DefaultsValue(std::int64_t v) : v_(v) {}
    DefaultsValue(double v) : v_(v) {}
    DefaultsValue(const char* v) : v_(std::string(v)) {}
    DefaultsValue(std::string v) : v_(std::move(v)) {}
    DefaultsValue(Data v) : v_(std::move(v)) {}
    DefaultsValue(DefaultsDate v) : v_(v) {}
    DefaultsValue(List v) : v_(std::move(v)) {}
    DefaultsValue(Dictionary v) : v_(std::move(v)) {}
    // A list of texts, the most common list in stored settings.
    static DefaultsValue textList(const std::vector<std::string>& texts);

    Type type() const { return static_cast<Type>(v_.index()); }

    const bool* asBoolean() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asText() const { return std::get_if<std::string>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const DefaultsDate* asDate() const { return std::get_if<DefaultsDate>(&v_); }
    const List* asList() const { return std::get_if<List>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    // The texts of a list whose every element is a text; none for anything else.
    std::optional<std::vector<std::string>> asTextList() const;

    bool operator==(const DefaultsValue& other) const { return v_ == other.v_; }

private:
    std::variant<bool, std::int64_t, double, std::string, Data, DefaultsDate, List, Dictionary> v_;
};
