#include "HandySettingsTool/Core/PropertyList.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "PellomarCore/Core/Base64.h"
#include "PellomarCore/Core/Utf8.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- old-style text form -------------------------------------------------------

class TextReader {
public:
    explicit TextReader(std::string_view s) : s_(s) {}

    std::optional<DefaultsValue> document() {
        skip();
        if (failed_) return std::nullopt;
        // A top level of "key = value;" pairs without braces reads as a dictionary.
        const std::size_t start = p_;
        if (p_ < s_.size() && s_[p_] != '{' && s_[p_] != '(' && s_[p_] != '<') {
            if (auto key = string(); key) {
                skip();
                if (p_ < s_.size() && s_[p_] == '=') {
                    p_ = start;
                    auto dict = pairs(0, '\0');
                    return atEnd() ? dict : std::nullopt;
                }
            }
            p_ = start;
            failed_ = false;
        }
        auto v = value(0);
        return v && atEnd() ? v : std::nullopt;
    }

private:
    bool atEnd() {
        skip();
        return !failed_ && p_ == s_.size();
    }

    void skip() {
        while (p_ < s_.size()) {
            if (isSpace(s_[p_])) {
                ++p_;
            } else if (s_.substr(p_, 2) == "//") {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
            } else if (s_.substr(p_, 2) == "/*") {
                const auto end = s_.find("*/", p_ + 2);
                if (end == std::string_view::npos) {
                    failed_ = true;
                    p_ = s_.size();
                    return;
                }
                p_ = end + 2;
            } else {
                return;
            }
        }
    }

    static bool unquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_$+/:.-").find(c) != std::string_view::npos;
    }

    std::optional<std::string> string() {
        if (p_ >= s_.size()) return std::nullopt;
        if (s_[p_] == '"' || s_[p_] == '\'') return quoted(s_[p_]);
        std::string out;
        while (p_ < s_.size() && unquotedChar(s_[p_])) out += s_[p_++];
        if (out.empty()) return std::nullopt;
        return out;
    }

    std::optional<std::string> quoted(char quote) {
        ++p_;
        std::string out;
        while (p_ < s_.size() && s_[p_] != quote) {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= s_.size()) return std::nullopt;
            c = s_[p_++];
            switch (c) {
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'U':
                case 'u': {
                    std::uint32_t cp = 0;
                    int n = 0;
                    while (n < 4 && p_ < s_.size() && hexDigit(s_[p_]) >= 0) cp = cp * 16 + hexDigit(s_[p_++]), ++n;
                    if (n == 0) return std::nullopt;
                    Utf8::append(out, cp);
                    break;
                }
                default:
                    if (c >= '0' && c <= '7') {
                        std::uint32_t cp = c - '0';
                        for (int n = 0; n < 2 && p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '7'; ++n) {
                            cp = cp * 8 + (s_[p_++] - '0');
                        }
                        Utf8::append(out, cp);
                    } else {
                        out += c;  // \\, \", \' and any other character stand for themselves
                    }
            }
        }
        if (p_ >= s_.size()) return std::nullopt;
        ++p_;
        return out;
    }

    std::optional<DefaultsValue> pairs(int depth, char close) {
        DefaultsValue::Dictionary dict;
        for (;;) {
            skip();
            if (failed_) return std::nullopt;
            if (close != '\0' && p_ < s_.size() && s_[p_] == close) {
                ++p_;
                return DefaultsValue(std::move(dict));
            }
            if (close == '\0' && p_ == s_.size()) return DefaultsValue(std::move(dict));
            auto key = string();
            if (!key) return std::nullopt;
            skip();
            if (p_ >= s_.size() || s_[p_] != '=') return std::nullopt;
            ++p_;
            skip();
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            skip();
            if (p_ >= s_.size() || s_[p_] != ';') return std::nullopt;
            ++p_;
            dict.insert_or_assign(std::move(*key), std::move(*v));
        }
    }

    std::optional<DefaultsValue> value(int depth) {
        if (depth > PropertyList::maxDepth || p_ >= s_.size()) return std::nullopt;
        const char c = s_[p_];
        if (c == '{') {
            ++p_;
            return pairs(depth, '}');
        }
        if (c == '(') {
            ++p_;
            DefaultsValue::List list;
            skip();
            if (p_ < s_.size() && s_[p_] == ')') {
                ++p_;
                return DefaultsValue(std::move(list));
            }
            for (;;) {
                skip();
                auto v = value(depth + 1);
                if (!v) return std::nullopt;
                list.push_back(std::move(*v));
                skip();
                if (p_ < s_.size() && s_[p_] == ',') {
                    ++p_;
                    skip();
                    if (p_ < s_.size() && s_[p_] == ')') break;  // a trailing comma
                    continue;
                }
                break;
            }
            if (p_ >= s_.size() || s_[p_] != ')') return std::nullopt;
            ++p_;
            return DefaultsValue(std::move(list));
        }
        if (c == '<') {
            ++p_;
            DefaultsValue::Data data;
            int high = -1;
            while (p_ < s_.size() && s_[p_] != '>') {
                const char d = s_[p_++];
                if (isSpace(d)) continue;
                const int h = hexDigit(d);
                if (h < 0) return std::nullopt;
                if (high < 0) {
                    high = h;
                } else {
                    data.push_back(static_cast<std::uint8_t>(high * 16 + h));
                    high = -1;
                }
            }
            if (p_ >= s_.size() || high >= 0) return std::nullopt;
            ++p_;
            return DefaultsValue(std::move(data));
        }
        auto text = string();
        if (!text) return std::nullopt;
        return DefaultsValue(std::move(*text));
    }

    std::string_view s_;
    std::size_t p_ = 0;
    bool failed_ = false;
};

// ---- XML form ----------------------------------------------------------------

class XmlReader {
public:
    explicit XmlReader(std::string_view s) : s_(s) {}

    std::optional<DefaultsValue> document() {
        if (!prolog()) return std::nullopt;
        auto tag = openTag();
        if (!tag || tag->name != "plist") return std::nullopt;
        std::optional<DefaultsValue> v;
        if (tag->empty) return std::nullopt;
        v = value(0);
        if (!v || !closeTag("plist")) return std::nullopt;
        misc();
        return p_ == s_.size() ? v : std::nullopt;
    }

private:
    struct Tag {
        std::string name;
        bool empty = false;
    };

    void misc() {
        for (;;) {
            while (p_ < s_.size() && isSpace(s_[p_])) ++p_;
            if (s_.substr(p_, 4) == "<!--") {
                const auto end = s_.find("-->", p_ + 4);
                p_ = end == std::string_view::npos ? s_.size() + 1 : end + 3;
                if (p_ > s_.size()) return;
            } else {
                return;
            }
        }
    }

    bool prolog() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        for (;;) {
            misc();
            if (p_ > s_.size()) return false;
            if (s_.substr(p_, 2) == "<?") {
                const auto end = s_.find("?>", p_);
                if (end == std::string_view::npos) return false;
                p_ = end + 2;
            } else if (s_.substr(p_, 9) == "<!DOCTYPE") {
                const auto end = s_.find('>', p_);
                if (end == std::string_view::npos) return false;
                p_ = end + 1;
            } else {
                return true;
            }
        }
    }

    std::optional<Tag> openTag() {
        misc();
        if (p_ >= s_.size() || s_[p_] != '<' || (p_ + 1 < s_.size() && s_[p_ + 1] == '/')) return std::nullopt;
        const auto end = s_.find('>', p_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view inside = s_.substr(p_ + 1, end - p_ - 1);
        p_ = end + 1;
        Tag tag;
        if (!inside.empty() && inside.back() == '/') {
            tag.empty = true;
            inside.remove_suffix(1);
        }
        std::size_t n = 0;
        while (n < inside.size() && !isSpace(inside[n])) ++n;
        tag.name = std::string(inside.substr(0, n));
        return tag;
    }

    bool closeTag(std::string_view name) {
        misc();
        const std::string expected = "</" + std::string(name);
        if (s_.substr(p_, expected.size()) != expected) return false;
        p_ += expected.size();
        while (p_ < s_.size() && isSpace(s_[p_])) ++p_;
        if (p_ >= s_.size() || s_[p_] != '>') return false;
        ++p_;
        return true;
    }

    // Character data up to the next tag, with entities and character references
    // resolved; comments and CDATA sections are not expected inside values.
    std::optional<std::string> text() {
        std::string out;
        while (p_ < s_.size() && s_[p_] != '<') {
            const char c = s_[p_++];
            if (c != '&') {
                out += c;
                continue;
            }
            const auto semi = s_.find(';', p_);
            if (semi == std::string_view::npos || semi - p_ > 10) return std::nullopt;
            const std::string_view entity = s_.substr(p_, semi - p_);
            p_ = semi + 1;
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#') {
                const bool hex = entity[1] == 'x';
                const std::string digits(entity.substr(hex ? 2 : 1));
                if (digits.empty()) return std::nullopt;
                char* end = nullptr;
                const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (*end != '\0' || cp > 0x10FFFF) return std::nullopt;
                Utf8::append(out, static_cast<std::uint32_t>(cp));
            } else {
                return std::nullopt;
            }
        }
        return out;
    }

    std::optional<std::string> element(const Tag& tag) {
        if (tag.empty) return std::string();
        auto t = text();
        if (!t || !closeTag(tag.name)) return std::nullopt;
        return t;
    }

    std::optional<DefaultsValue> value(int depth) {
        if (depth > PropertyList::maxDepth) return std::nullopt;
        auto tag = openTag();
        if (!tag) return std::nullopt;
        const std::string& n = tag->name;
        if (n == "true" || n == "false") {
            if (!tag->empty && !closeTag(n)) return std::nullopt;
            return DefaultsValue(n == "true");
        }
        if (n == "string") {
            auto t = element(*tag);
            if (!t) return std::nullopt;
            return DefaultsValue(std::move(*t));
        }
        if (n == "integer" || n == "real") {
            auto t = element(*tag);
            if (!t || t->empty()) return std::nullopt;
            char* end = nullptr;
            if (n == "integer") {
                const long long v = std::strtoll(t->c_str(), &end, 10);
                if (*end != '\0') return std::nullopt;
                return DefaultsValue(static_cast<std::int64_t>(v));
            }
            const double v = std::strtod(t->c_str(), &end);
            if (*end != '\0') return std::nullopt;
            return DefaultsValue(v);
        }
        if (n == "data") {
            auto t = element(*tag);
            if (!t) return std::nullopt;
            std::string compact;
            for (char c : *t) {
                if (!isSpace(c)) compact += c;
            }
            auto bytes = Base64::decode(compact);
            if (!bytes) return std::nullopt;
            return DefaultsValue(std::move(*bytes));
        }
        if (n == "date") {
            auto t = element(*tag);
            std::tm tm{};
            if (!t || std::sscanf(t->c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                  &tm.tm_min, &tm.tm_sec) != 6) {
                return std::nullopt;
            }
            tm.tm_year -= 1900;
            tm.tm_mon -= 1;
            constexpr double referenceDate = 978307200.0;  // 1 January 2001, 00:00 UTC
            return DefaultsValue(DefaultsDate{static_cast<double>(timegm(&tm)) - referenceDate});
        }
        if (n == "array") {
            DefaultsValue::List list;
            if (tag->empty) return DefaultsValue(std::move(list));
            for (;;) {
                misc();
                if (s_.substr(p_, 2) == "</") break;
                auto v = value(depth + 1);
                if (!v) return std::nullopt;
                list.push_back(std::move(*v));
            }
            if (!closeTag("array")) return std::nullopt;
            return DefaultsValue(std::move(list));
        }
        if (n == "dict") {
            DefaultsValue::Dictionary dict;
            if (tag->empty) return DefaultsValue(std::move(dict));
            for (;;) {
                misc();
                if (s_.substr(p_, 2) == "</") break;
                auto keyTag = openTag();
                if (!keyTag || keyTag->name != "key") return std::nullopt;
                auto key = element(*keyTag);
                if (!key) return std::nullopt;
                auto v = value(depth + 1);
                if (!v) return std::nullopt;
                dict.insert_or_assign(std::move(*key), std::move(*v));
            }
            if (!closeTag("dict")) return std::nullopt;
            return DefaultsValue(std::move(dict));
        }
        return std::nullopt;
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

// Control characters, common in key bindings ("~\010", "\033"), are written as
// character references, which this reader takes back unchanged.
bool escapeInto(std::string& out, const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += "&#" + std::to_string(c) + ";";
            continue;
        }
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += static_cast<char>(c);
        }
    }
    return true;
}

bool write(std::string& out, const DefaultsValue& v, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), '\t');
    char buffer[64];
    switch (v.type()) {
        case DefaultsValue::Type::boolean:
            out += pad + (*v.asBoolean() ? "<true/>\n" : "<false/>\n");
            return true;
        case DefaultsValue::Type::integer:
            out += pad + "<integer>" + std::to_string(*v.asInteger()) + "</integer>\n";
            return true;
        case DefaultsValue::Type::real:
            if (!std::isfinite(*v.asReal())) return false;
            std::snprintf(buffer, sizeof buffer, "%.17g", *v.asReal());
            out += pad + "<real>" + buffer + "</real>\n";
            return true;
        case DefaultsValue::Type::text:
            out += pad + "<string>";
            if (!escapeInto(out, *v.asText())) return false;
            out += "</string>\n";
            return true;
        case DefaultsValue::Type::data:
            out += pad + "<data>" + Base64::encode(*v.asData()) + "</data>\n";
            return true;
        case DefaultsValue::Type::date: {
            const std::time_t t = static_cast<std::time_t>(std::floor(v.asDate()->secondsSinceReferenceDate)) + 978307200;
            std::tm tm{};
            gmtime_r(&t, &tm);
            std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
            out += pad + "<date>" + buffer + "</date>\n";
            return true;
        }
        case DefaultsValue::Type::list:
            if (v.asList()->empty()) {
                out += pad + "<array/>\n";
                return true;
            }
            out += pad + "<array>\n";
            for (const auto& item : *v.asList()) {
                if (!write(out, item, indent + 1)) return false;
            }
            out += pad + "</array>\n";
            return true;
        case DefaultsValue::Type::dictionary:
            if (v.asDictionary()->empty()) {
                out += pad + "<dict/>\n";
                return true;
            }
            out += pad + "<dict>\n";
            for (const auto& [key, item] : *v.asDictionary()) {
                out += pad + "\t<key>";
                if (!escapeInto(out, key)) return false;
                out += "</key>\n";
                if (!write(out, item, indent + 1)) return false;
            }
            out += pad + "</dict>\n";
            return true;
    }
    return false;
}

}  // namespace

namespace PropertyList {

std::optional<DefaultsValue> parseXML(std::string_view bytes) {
    return XmlReader(bytes).document();
}

std::optional<DefaultsValue> parseText(std::string_view bytes) {
    return TextReader(bytes).document();
}

std::optional<DefaultsValue> parse(std::string_view bytes) {
    std::size_t start = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < bytes.size() && isSpace(bytes[start])) ++start;
    const std::string_view rest = bytes.substr(start);
    if (rest.substr(0, 6) == "bplist") return std::nullopt;
    if (rest.substr(0, 5) == "<?xml" || rest.substr(0, 9) == "<!DOCTYPE" || rest.substr(0, 6) == "<plist") {
        return parseXML(bytes);
    }
    return parseText(bytes);
}

std::optional<std::string> toXML(const DefaultsValue& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    if (!write(out, value, 0)) return std::nullopt;
    out += "</plist>\n";
    return out;
}

}  // namespace PropertyList
