/*
 * Reads property lists in the old-style text form and in the XML form into DefaultsValue trees,
 * and writes a DefaultsValue back as XML. parse() looks at the first bytes: it refuses the binary
 * form, sends an XML declaration, doctype or plist tag to XmlReader, and sends anything else to
 * TextReader. Both readers are recursive-descent parsers over a string_view, with a position p_
 * and a failed_ flag that an unclosed comment sets, and both stop past PropertyList::maxDepth.
 * XmlReader refuses texts, numbers and dates that toXML could not write back unchanged, and toXML
 * returns none rather than alter a value it cannot hold.
 */
#include "HandySettingsTool/Core/PropertyList.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <type_traits>

#include "PellomarCore/Core/Base64.h"
#include "PellomarCore/Core/Utf8.h"

namespace {

// The same six characters that C isspace accepts in the C locale, tested without any locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns -1 for any character that is not a hex digit; callers test for a negative value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether XML 1.0 can hold the code point at all, raw or as a reference.
bool isXmlChar(std::uint32_t cp) {
    // Leaves out NUL and the other control characters except tab, line feed and carriage return,
    // the surrogate range D800 to DFFF, and FFFE and FFFF.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// U+FFFE and U+FFFF, which XML cannot hold; valid UTF-8 otherwise.
bool isNonCharacterFFFx(std::string_view text, std::size_t i) {
    // Compares the first two bytes, then tests the third only after i + 2 < size has shown it is
    // in range. Callers pass every position in turn.
    return text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
           (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF);
}

bool isDigits(std::string_view text) {
    // An empty field counts as not digits, so a missing field fails.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isLeapYear(int year) {
    // Gregorian rule: 1900 is not a leap year, 2000 and 2024 are.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, which dateSeconds checks before calling. Example: February 2024 gives
    // 29 and February 2023 gives 28.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

constexpr double referenceDate = 978307200.0;  // 1 January 2001, 00:00 UTC, in Unix time

// ---- old-style text form -------------------------------------------------------

class TextReader {
public:
    // Holds only a view, so the text must outlive the reader; parseText calls document() on a
    // temporary at once.
    explicit TextReader(std::string_view s) : s_(s) {}

    // Example: 'a = 1; b = (x, y);' starts with neither a brace, a parenthesis nor '<', and its
    // first string is followed by '=', so it is read again from the start as brace-less pairs up
    // to the end of the input.
    std::optional<DefaultsValue> document() {
        skip();
        if (failed_) return std::nullopt;
        // A top level of "key = value;" pairs without braces reads as a dictionary.
        const std::size_t start = p_;
        if (p_ < s_.size() && s_[p_] != '{' && s_[p_] != '(' && s_[p_] != '<') {
            if (auto key = string(); key) {
                skip();
                if (p_ < s_.size() && s_[p_] == '=') {
                    // Rewinds so that pairs() reads the first key again.
                    p_ = start;
                    auto dict = pairs(0, '\0');
                    return atEnd() ? dict : std::nullopt;
                }
            }
            // The probe found no key followed by '='. Rewinding and clearing any failure from the
            // probe's skip() lets a lone text such as 'hello' read through value().
            p_ = start;
            failed_ = false;
        }
        auto v = value(0);
        // Anything other than white space and comments after the value fails the document.
        return v && atEnd() ? v : std::nullopt;
    }

private:
    bool atEnd() {
        // Also false when skip() met an unclosed block comment.
        skip();
        return !failed_ && p_ == s_.size();
    }

    // Skips white space, line comments up to the newline, and block comments. An unclosed block
    // comment sets failed_ and moves to the end of the input.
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

    // The characters of an unquoted string. Any other character ends it, so '=', ';' and ',' need
    // no space before them.
    static bool unquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_$+/:.-").find(c) != std::string_view::npos;
    }

    // A text must be valid UTF-8: the XML form written back is UTF-8, and
    // anything else could not be kept as it was.
    std::optional<std::string> string() {
        // Either quoted with ' or ", or a run of unquoted characters. An empty run, as at a '=',
        // gives none.
        if (p_ >= s_.size()) return std::nullopt;
        if (s_[p_] == '"' || s_[p_] == '\'') {
            auto text = quoted(s_[p_]);
            if (!text || !Utf8::isValid(*text)) return std::nullopt;
            return text;
        }
        std::string out;
        while (p_ < s_.size() && unquotedChar(s_[p_])) out += s_[p_++];
        if (out.empty()) return std::nullopt;
        return out;
    }

    // Four hexadecimal digits at most after "\U": one UTF-16 unit.
    std::optional<std::uint32_t> utf16Unit() {
        std::uint32_t unit = 0;
        int n = 0;
        while (n < 4 && p_ < s_.size() && hexDigit(s_[p_]) >= 0) unit = unit * 16 + hexDigit(s_[p_++]), ++n;
        if (n == 0) return std::nullopt;
        return unit;
    }

    // A "\U" escape, already past the "U": a surrogate pair spelled as two
    // escapes makes one character; a lone surrogate has no UTF-8 form.
    std::optional<std::uint32_t> unicodeEscape() {
        const auto unit = utf16Unit();
        // A low surrogate cannot start a pair.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return std::nullopt;
        // A unit that is not a surrogate is the code point itself.
        if (*unit < 0xD800 || *unit > 0xDBFF) return unit;
        // A high surrogate must be followed at once by another escape, with either case of the
        // letter.
        if (s_.substr(p_, 2) != "\\U" && s_.substr(p_, 2) != "\\u") return std::nullopt;
        p_ += 2;
        const auto low = utf16Unit();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
        // Example: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }

    std::optional<std::string> quoted(char quote) {
        // Skips the opening quote; the same character closes the string.
        ++p_;
        std::string out;
        while (p_ < s_.size() && s_[p_] != quote) {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last byte leaves the string unclosed, which fails.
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
                    const auto cp = unicodeEscape();
                    if (!cp) return std::nullopt;
                    Utf8::append(out, *cp);
                    break;
                }
                default:
                    // At most three octal digits in all: \012 is the byte 10, and \0123 is the
                    // byte 10 followed by the text '3'.
                    if (c >= '0' && c <= '7') {
                        std::uint32_t byte = c - '0';
                        for (int n = 0; n < 2 && p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '7'; ++n) {
                            byte = byte * 8 + (s_[p_++] - '0');
                        }
                        // Above 0177 an octal escape is a byte of the old NeXTSTEP
                        // character set, which has no exact counterpart here.
                        if (byte > 0177) return std::nullopt;
                        out += static_cast<char>(byte);
                    } else {
                        out += c;  // \\, \", \' and any other character stand for themselves
                    }
            }
        }
        // Reaching the end without the closing quote fails.
        if (p_ >= s_.size()) return std::nullopt;
        ++p_;
        return out;
    }

    // Reads 'key = value;' pairs until close. A close of '\0' means the brace-less top level,
    // which ends only at the end of the input. Every pair needs its semicolon, the last one too,
    // and a repeated key keeps its last value.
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
            // Each value nests one level deeper, so value() can stop at maxDepth.
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            skip();
            if (p_ >= s_.size() || s_[p_] != ';') return std::nullopt;
            ++p_;
            dict.insert_or_assign(std::move(*key), std::move(*v));
        }
    }

    std::optional<DefaultsValue> value(int depth) {
        // Past maxDepth the whole parse fails, which bounds the recursion on deeply nested input.
        if (depth > PropertyList::maxDepth || p_ >= s_.size()) return std::nullopt;
        const char c = s_[p_];
        if (c == '{') {
            ++p_;
            return pairs(depth, '}');
        }
        if (c == '(') {
            ++p_;
            // '()' is an empty list. Items are separated by commas, and one trailing comma is
            // allowed, as in '(a, b,)'. A doubled comma fails in value().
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
            // Pairs of hex digits, with white space allowed anywhere, even inside a byte: '<0a 0
            // b>' gives the two bytes 0x0A and 0x0B.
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
            // An odd count of digits, which leaves high pending, or a missing '>' fails.
            if (p_ >= s_.size() || high >= 0) return std::nullopt;
            ++p_;
            return DefaultsValue(std::move(data));
        }
        // Anything else is a string, quoted or bare. Numbers and booleans have no form of their
        // own here and read as text.
        auto text = string();
        if (!text) return std::nullopt;
        return DefaultsValue(std::move(*text));
    }

    // p_ is the read position in s_. failed_ is set only by skip(), on an unclosed comment.
    std::string_view s_;
    std::size_t p_ = 0;
    bool failed_ = false;
};

// ---- XML form ----------------------------------------------------------------

class XmlReader {
public:
    // Keeps the same view, position and failure flag as TextReader.
    explicit XmlReader(std::string_view s) : s_(s) {}

    // Needs one plist element holding exactly one value. '<plist/>' and '<plist></plist>' both
    // fail, and so does anything after '</plist>' other than white space and comments.
    std::optional<DefaultsValue> document() {
        if (!prolog()) return std::nullopt;
        auto tag = openTag();
        if (!tag || tag->name != "plist") return std::nullopt;
        std::optional<DefaultsValue> v;
        if (tag->empty) return std::nullopt;
        v = value(0);
        if (!v || !closeTag("plist")) return std::nullopt;
        misc();
        return p_ == s_.size() && !failed_ ? v : std::nullopt;
    }

private:
    // name is the text up to the first white space inside the brackets, so any attributes are
    // passed over. empty marks a self-closing tag such as '<x/>'.
    struct Tag {
        std::string name;
        bool empty = false;
    };

    // Skips white space and comments. A comment that never ends fails the
    // document and leaves the position at the end, where every later step
    // finds nothing more to read.
    void misc() {
        for (;;) {
            while (p_ < s_.size() && isSpace(s_[p_])) ++p_;
            if (s_.substr(p_, 4) != "<!--") return;
            const auto end = s_.find("-->", p_ + 4);
            if (end == std::string_view::npos) {
                failed_ = true;
                p_ = s_.size();
                return;
            }
            p_ = end + 3;
        }
    }

    bool prolog() {
        // A three-byte marker at the very start is passed over, matching what parse() skips.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        // Any number of processing instructions, the '<?xml ...?>' declaration among them, doctype
        // declarations and comments, in any order, before the first element.
        for (;;) {
            misc();
            if (failed_) return false;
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
        // A closing tag where an opening one is expected, such as '</dict>', gives none.
        if (p_ >= s_.size() || s_[p_] != '<' || (p_ + 1 < s_.size() && s_[p_ + 1] == '/')) return std::nullopt;
        const auto end = s_.find('>', p_);
        if (end == std::string_view::npos) return std::nullopt;
        // Everything between the '<' and the first '>' is the tag.
        std::string_view inside = s_.substr(p_ + 1, end - p_ - 1);
        p_ = end + 1;
        Tag tag;
        // A trailing '/' marks an empty element: '<true/>' gives the name 'true' with empty set.
        if (!inside.empty() && inside.back() == '/') {
            tag.empty = true;
            inside.remove_suffix(1);
        }
        std::size_t n = 0;
        while (n < inside.size() && !isSpace(inside[n])) ++n;
        tag.name = std::string(inside.substr(0, n));
        return tag;
    }

    // Matches '</name', optional white space, then '>'. For example, closeTag("string") accepts
    // '</string >' but refuses '</strings>'.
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

    // A character reference's code point ("#65", "#x41"); none unless it is
    // a character XML can hold (no NUL, no control characters but tab, line
    // feed and carriage return, no surrogates).
    static std::optional<std::uint32_t> reference(std::string_view entity) {
        // '#x' means hexadecimal, with a lower-case x only; otherwise the digits after '#' are
        // decimal.
        const bool hex = entity.substr(0, 2) == "#x";
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        // At most eight digits keeps the value within 32 bits before the range test: at most
        // 0xFFFFFFFF in hex, or 99,999,999 in decimal.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t cp = 0;
        for (char d : digits) {
            const int v = hex ? hexDigit(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
            if (v < 0) return std::nullopt;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        if (!isXmlChar(cp)) return std::nullopt;
        return cp;
    }

    // Character data up to the next tag, with entities and character references
    // resolved and line ends read as XML reads them (a carriage return, alone
    // or before a line feed, is one line feed); comments and CDATA sections are
    // not expected inside values. Refused: bytes that are not UTF-8 and
    // characters XML cannot hold, raw or as references, since no other reader
    // would take them back.
    std::optional<std::string> text() {
        std::string out;
        while (p_ < s_.size() && s_[p_] != '<') {
            const char c = s_[p_++];
            // A carriage return alone and a CR LF pair both become one line feed: 'a\r\nb' reads
            // as 'a\nb'.
            if (c == '\r') {
                if (p_ < s_.size() && s_[p_] == '\n') ++p_;
                out += '\n';
                continue;
            }
            if (c != '&') {
                // Raw control characters other than tab and line feed are refused.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return std::nullopt;
                // p_ - 1 is the byte just taken, tested as the start of U+FFFE or U+FFFF.
                if (isNonCharacterFFFx(s_, p_ - 1)) return std::nullopt;
                out += c;
                continue;
            }
            const auto semi = s_.find(';', p_);
            // The name between '&' and ';' may be at most ten characters long, just enough for
            // '#x' and eight digits. An '&' with no ';' after it fails.
            if (semi == std::string_view::npos || semi - p_ > 10) return std::nullopt;
            const std::string_view entity = s_.substr(p_, semi - p_);
            p_ = semi + 1;
            if (entity == "lt") {
                out += '<';
            } else if (entity == "gt") {
                out += '>';
            } else if (entity == "amp") {
                out += '&';
            } else if (entity == "quot") {
                out += '"';
            } else if (entity == "apos") {
                out += '\'';
            } else if (entity.substr(0, 1) == "#") {
                const auto cp = reference(entity);
                if (!cp) return std::nullopt;
                Utf8::append(out, *cp);
            } else {
                // Named entities other than the five predefined ones fail.
                return std::nullopt;
            }
        }
        // Tested after assembly. References always add valid UTF-8, so this test catches raw bytes
        // that are not UTF-8.
        if (!Utf8::isValid(out)) return std::nullopt;
        return out;
    }

    // The text of a simple element up to its closing tag. A self-closing element is the empty
    // text, so '<string/>' reads as "".
    std::optional<std::string> element(const Tag& tag) {
        if (tag.empty) return std::string();
        auto t = text();
        if (!t || !closeTag(tag.name)) return std::nullopt;
        return t;
    }

    // Reads the value of an open tag: one reader per element name.
    using ValueReader = std::optional<DefaultsValue> (XmlReader::*)(const Tag& tag, int depth);

    // The element's name picks its reader, and an unknown name such as '<foo>' fails the document.
    // Each level of array or dict adds one to depth.
    std::optional<DefaultsValue> value(int depth) {
        if (depth > PropertyList::maxDepth) return std::nullopt;
        // Built once. The string_view keys point at string literals, which last for the whole
        // program.
        static const std::map<std::string_view, ValueReader> readers{
            {"true", &XmlReader::boolean},    {"false", &XmlReader::boolean}, {"string", &XmlReader::string},
            {"integer", &XmlReader::integer}, {"real", &XmlReader::real},     {"data", &XmlReader::data},
            {"date", &XmlReader::date},       {"array", &XmlReader::array},   {"dict", &XmlReader::dictionary},
        };
        auto tag = openTag();
        if (!tag) return std::nullopt;
        const auto reader = readers.find(tag->name);
        if (reader == readers.end()) return std::nullopt;
        return (this->*reader->second)(*tag, depth);
    }

    std::optional<DefaultsValue> boolean(const Tag& tag, int) {
        // Accepts '<true/>' or '<true></true>'; the name alone gives the value.
        if (!tag.empty && !closeTag(tag.name)) return std::nullopt;
        return DefaultsValue(tag.name == "true");
    }

    std::optional<DefaultsValue> string(const Tag& tag, int) {
        auto t = element(tag);
        if (!t) return std::nullopt;
        return DefaultsValue(std::move(*t));
    }

    // Numbers are taken only where they read back as the same number: no
    // integer out of the 64-bit range, no real that overflows, underflows or
    // is not finite.
    template <typename Number>
    std::optional<DefaultsValue> number(const Tag& tag) {
        auto t = element(tag);
        // An empty element such as '<integer/>' is not a number.
        if (!t || t->empty()) return std::nullopt;
        const char* last = t->data() + t->size();
        Number v{};
        // from_chars must use up the whole text, so '+5' and ' 5' both fail, and it reports an
        // error for a value out of the type's range.
        const auto [end, error] = std::from_chars(t->data(), last, v);
        if (error != std::errc() || end != last) return std::nullopt;
        if constexpr (std::is_floating_point_v<Number>) {
            // from_chars reads 'inf' and 'nan' for a double; this test refuses them.
            if (!std::isfinite(v)) return std::nullopt;
        }
        return DefaultsValue(v);
    }
    std::optional<DefaultsValue> integer(const Tag& tag, int) { return number<std::int64_t>(tag); }
    std::optional<DefaultsValue> real(const Tag& tag, int) { return number<double>(tag); }

    std::optional<DefaultsValue> data(const Tag& tag, int) {
        auto t = element(tag);
        if (!t) return std::nullopt;
        std::string compact;
        // White space anywhere in the base64 text, such as line breaks, is dropped before
        // decoding.
        for (char c : *t) {
            if (!isSpace(c)) compact += c;
        }
        auto bytes = Base64::decode(compact);
        if (!bytes) return std::nullopt;
        return DefaultsValue(std::move(*bytes));
    }

    std::optional<DefaultsValue> date(const Tag& tag, int) {
        auto t = element(tag);
        if (!t) return std::nullopt;
        auto seconds = dateSeconds(*t);
        if (!seconds) return std::nullopt;
        // Stored relative to the reference date, so 2001-01-01T00:00:00Z is stored as 0.
        return DefaultsValue(DefaultsDate{*seconds - referenceDate});
    }

    std::optional<DefaultsValue> array(const Tag& tag, int depth) {
        DefaultsValue::List list;
        // '<array/>' is an empty list.
        if (tag.empty) return DefaultsValue(std::move(list));
        for (;;) {
            misc();
            // The loop stops at any closing tag, and closeTag then requires that it be '</array>'.
            if (s_.substr(p_, 2) == "</") break;
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            list.push_back(std::move(*v));
        }
        if (!closeTag("array")) return std::nullopt;
        return DefaultsValue(std::move(list));
    }

    std::optional<DefaultsValue> dictionary(const Tag& tag, int depth) {
        DefaultsValue::Dictionary dict;
        if (tag.empty) return DefaultsValue(std::move(dict));
        for (;;) {
            misc();
            if (s_.substr(p_, 2) == "</") break;
            auto keyTag = openTag();
            // Each entry must be a '<key>' followed by exactly one value. A repeated key keeps the
            // last value.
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

    // "YYYY-MM-DDTHH:MM:SSZ" as Unix time; none for any other form and for a
    // date or time that does not exist (31 February, 24:00), which another
    // reader would move to another day.
    static std::optional<double> dateSeconds(std::string_view t) {
        // The layout is checked by position: 20 characters, with separators at offsets 4, 7, 10,
        // 13 and 16 and a final 'Z'. Fractional seconds and time-zone offsets are refused.
        if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z') {
            return std::nullopt;
        }
        auto number = [&t](std::size_t at, std::size_t length) {
            const std::string_view digits = t.substr(at, length);
            // Only plain digits reach stoi, so a sign or a space in a field gives -1, which the
            // range test then rejects.
            return isDigits(digits) ? std::stoi(std::string(digits)) : -1;
        };
        const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        // Example: 2023-02-29 fails because daysInMonth(2023, 2) is 28; a second of 60 fails as
        // well.
        if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
            minute < 0 || minute > 59 || second < 0 || second > 59) {
            return std::nullopt;
        }
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // timegm reads tm as UTC, so the result does not depend on the local time zone.
        return static_cast<double>(timegm(&tm));
    }

    std::string_view s_;
    std::size_t p_ = 0;
    bool failed_ = false;
};

// A text as XML character data. Refused (false) when XML cannot hold it:
// text that is not UTF-8, NUL and the other control characters but tab and
// line feed (common in key bindings: "~\010", "\033"; XML 1.0 has no form for
// them, not even a reference), U+FFFE and U+FFFF. A carriage return is written
// as a reference, which keeps it apart from a line end.
bool escapeInto(std::string& out, const std::string& text) {
    // The whole text is checked for valid UTF-8 first, so the loop can then test one byte at a
    // time.
    if (!Utf8::isValid(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Example: a key of '^' followed by an escape byte (033) makes the whole write fail.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (isNonCharacterFFFx(text, i)) return false;
        switch (c) {
            case '\r':
                // Written as a reference so that the reader's line-end rule does not turn it into
                // a line feed.
                out += "&#13;";
                break;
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
                out += c;
        }
    }
    return true;
}

// A date in the one form the reader takes: whole seconds, years 0000 to 9999.
bool writeDate(std::string& out, double secondsSinceReferenceDate) {
    // Converts back to Unix time. Only whole seconds within 1e12 of the epoch pass, which keeps
    // the time_t cast in range and the value in the reader's whole-second form.
    const double unix = secondsSinceReferenceDate + referenceDate;
    if (!std::isfinite(unix) || unix != std::floor(unix) || std::fabs(unix) > 1e12) return false;
    const auto t = static_cast<std::time_t>(unix);
    std::tm tm{};
    // A year outside 0000 to 9999 would not fit the four-digit field the reader requires.
    if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return false;
    char buffer[32];
    // Example: 0 seconds since the reference date writes 2001-01-01T00:00:00Z.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    out += buffer;
    return true;
}

// Appends one value, indented by indent tabs, and recurses for lists and dictionaries. It returns
// false as soon as any nested value cannot be written; out is then partly filled, and toXML
// discards it.
bool write(std::string& out, const DefaultsValue& v, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), '\t');
    char buffer[64];
    switch (v.type()) {
        case DefaultsValue::Type::boolean:
            out += pad + (*v.asBoolean() ? "<true/>\n" : "<false/>\n");
            return true;
        case DefaultsValue::Type::integer:
            // std::to_string writes plain decimal digits with a leading '-', which from_chars
            // reads back.
            out += pad + "<integer>" + std::to_string(*v.asInteger()) + "</integer>\n";
            return true;
        case DefaultsValue::Type::real:
            if (!std::isfinite(*v.asReal())) return false;
            // 17 significant digits are enough for any finite double to read back as the same
            // value. %g may use an exponent, such as '1e+100', which from_chars also reads.
            std::snprintf(buffer, sizeof buffer, "%.17g", *v.asReal());
            out += pad + "<real>" + buffer + "</real>\n";
            return true;
        case DefaultsValue::Type::text:
            out += pad + "<string>";
            if (!escapeInto(out, *v.asText())) return false;
            out += "</string>\n";
            return true;
        case DefaultsValue::Type::data:
            // The data is written as base64, which the reader decodes after dropping any white
            // space.
            out += pad + "<data>" + Base64::encode(*v.asData()) + "</data>\n";
            return true;
        case DefaultsValue::Type::date:
            out += pad + "<date>";
            if (!writeDate(out, v.asDate()->secondsSinceReferenceDate)) return false;
            out += "</date>\n";
            return true;
        case DefaultsValue::Type::list:
            // Empty collections use the self-closing form, which the reader takes as empty.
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
                // Keys are escaped like strings, so a key with a control character fails the whole
                // write.
                if (!escapeInto(out, key)) return false;
                out += "</key>\n";
                if (!write(out, item, indent + 1)) return false;
            }
            out += pad + "</dict>\n";
            return true;
    }
    // Reached only for a type value outside the cases listed above.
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

// Looks past the marker bytes and leading white space but passes on the whole input; XmlReader's
// prolog skips them again itself.
std::optional<DefaultsValue> parse(std::string_view bytes) {
    std::size_t start = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < bytes.size() && isSpace(bytes[start])) ++start;
    const std::string_view rest = bytes.substr(start);
    // The binary form, known by its 'bplist' start, is not read. It gives none, which
    // KeyBindingsFile::read() reports as unreadable.
    if (rest.substr(0, 6) == "bplist") return std::nullopt;
    // Example: '  <?xml ...' goes to the XML reader, and '{ a = b; }' goes to the text reader.
    if (rest.substr(0, 5) == "<?xml" || rest.substr(0, 9) == "<!DOCTYPE" || rest.substr(0, 6) == "<plist") {
        return parseXML(bytes);
    }
    return parseText(bytes);
}

std::optional<std::string> toXML(const DefaultsValue& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    // No partial document is ever returned: any value that XML cannot hold makes the whole result
    // none.
    if (!write(out, value, 0)) return std::nullopt;
    out += "</plist>\n";
    return out;
}

}  // namespace PropertyList
