#include "ShelfTool/Core/RtfText.h"
#include "PellomarCore/Core/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <vector>

namespace RtfText {

namespace {
constexpr int maxDepth = 100;

// Windows-1252, the usual code page of \'hh, for the bytes 0x80 to 0x9F.
std::uint32_t fromCodePage(unsigned byte) {
    static constexpr std::array<std::uint16_t, 32> high{0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                                        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte;
}

bool isDestination(const std::string& word) {
    static const std::set<std::string> skipped{"fonttbl",
                                               "colortbl",
                                               "stylesheet",
                                               "info",
                                               "pict",
                                               "header",
                                               "footer",
                                               "headerl",
                                               "headerr",
                                               "footerl",
                                               "footerr",
                                               "object",
                                               "listtable",
                                               "listoverridetable",
                                               "rsidtbl",
                                               "generator",
                                               "xmlnstbl",
                                               "themedata",
                                               "colorschememapping",
                                               "latentstyles",
                                               "datastore",
                                               "fldinst"};
    return skipped.count(word) > 0;
}

struct Group {
    bool skip = false;
    int unicodeSkip = 1;  // characters that stand in for each \uN
};

// One piece of RTF syntax.
struct Token {
    enum class Kind {
        openGroup,
        closeGroup,
        character,  // a byte of text, an escaped one, a decoded \'hh or an escaped line end ("\n")
        word,       // a control word with its optional parameter
        star,       // \*: the group is a destination to skip unless known
        ignored,    // a raw line end, or a control symbol that stands for nothing kept
        invalid,    // a lone backslash at the end, a bad \'hh
        end,        // the input ran out
    };
    Kind kind = Kind::end;
    std::uint32_t character = 0;
    std::string word;
    std::optional<long> parameter;
    bool escaped = false;  // it began with a backslash
};

// Splits RTF into tokens, one at a time.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view rtf) : rtf_(rtf) {}

    Token next() {
        if (i_ >= rtf_.size()) return {};
        const char c = rtf_[i_++];
        if (c == '{') return {Token::Kind::openGroup};
        if (c == '}') return {Token::Kind::closeGroup};
        if (c == '\r' || c == '\n') return {Token::Kind::ignored};
        if (c != '\\') return character(static_cast<unsigned char>(c), false);
        return escaped();
    }

private:
    static Token character(std::uint32_t c, bool escaped) {
        Token token{Token::Kind::character, c};
        token.escaped = escaped;
        return token;
    }
    static Token symbol(Token::Kind kind) {
        Token token{kind};
        token.escaped = true;
        return token;
    }

    Token escaped() {
        if (i_ >= rtf_.size()) return {Token::Kind::invalid};
        const char n = rtf_[i_];
        if (n == '\\' || n == '{' || n == '}') {
            ++i_;
            return character(static_cast<unsigned char>(n), true);
        }
        if (n == '*') {
            ++i_;
            return symbol(Token::Kind::star);
        }
        if (n == '\'') return hexCharacter();
        if (n == '\n' || n == '\r') {
            ++i_;
            return character('\n', true);
        }
        if (std::isalpha(static_cast<unsigned char>(n))) return controlWord();
        ++i_;  // another control symbol (\~, \-, \_): no character of its own we keep
        return symbol(Token::Kind::ignored);
    }

    Token hexCharacter() {
        if (i_ + 2 >= rtf_.size() || !std::isxdigit(static_cast<unsigned char>(rtf_[i_ + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(rtf_[i_ + 2]))) {
            return {Token::Kind::invalid};
        }
        const auto byte = unsigned(std::stoi(std::string(rtf_.substr(i_ + 1, 2)), nullptr, 16));
        i_ += 3;
        return character(fromCodePage(byte), true);
    }

    Token controlWord() {
        Token token = symbol(Token::Kind::word);
        while (i_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[i_])) && token.word.size() < 32)
            token.word += rtf_[i_++];
        const std::size_t start = i_;
        if (i_ < rtf_.size() && rtf_[i_] == '-') ++i_;
        while (i_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[i_])) && i_ - start < 10) ++i_;
        if (i_ > start && !(i_ == start + 1 && rtf_[start] == '-'))
            token.parameter = std::stol(std::string(rtf_.substr(start, i_ - start)));
        if (i_ < rtf_.size() && rtf_[i_] == ' ') ++i_;  // the delimiting space belongs to the word
        return token;
    }

    std::string_view rtf_;
    std::size_t i_ = 0;
};

// Builds the plain text from the tokens, group by group.
class Reducer {
public:
    enum class Step { more, done, failed };

    Step apply(const Token& token) {
        if (token.escaped && groups_.empty()) return Step::failed;
        switch (token.kind) {
            case Token::Kind::openGroup:
                if (int(groups_.size()) >= maxDepth) return Step::failed;
                groups_.push_back(groups_.empty() ? Group{} : groups_.back());
                pendingSkip_ = 0;
                return Step::more;
            case Token::Kind::closeGroup:
                if (groups_.empty()) return Step::failed;
                flushHalf();
                groups_.pop_back();
                pendingSkip_ = 0;
                return groups_.empty() ? Step::done : Step::more;  // the document ends with its group
            case Token::Kind::character:
                emit(token.character);
                return Step::more;
            case Token::Kind::word:
                controlWord(token.word, token.parameter);
                return Step::more;
            case Token::Kind::star:
                groups_.back().skip = true;
                return Step::more;
            case Token::Kind::ignored:
                return Step::more;
            case Token::Kind::invalid:
            case Token::Kind::end:
                return Step::failed;  // a bad escape, or the document never closed
        }
        return Step::failed;
    }

    std::string text() && { return std::move(out_); }

private:
    void controlWord(const std::string& word, std::optional<long> parameter) {
        if (isDestination(word)) {
            groups_.back().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            emit('\n');
        } else if (word == "tab" || word == "cell") {
            emit('\t');
        } else if (word == "uc" && parameter) {
            groups_.back().unicodeSkip = int(std::max(0L, std::min(*parameter, 8L)));
        } else if (word == "u" && parameter) {
            long code = *parameter;
            if (code < 0) code += 65536;  // a signed 16-bit value
            emitUnit(code < 0 ? 0xFFFD : std::uint32_t(std::min(code, 0x10FFFFL + 1)));
            pendingSkip_ = groups_.back().unicodeSkip;
            return;
        }
        pendingSkip_ = 0;
    }

    void put(std::uint32_t c) {
        if (c == 0 || groups_.empty() || groups_.back().skip) return;  // a NUL is no character of the text
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
        Utf8::append(out_, c);
    }
    // A first half left without its second stands for a character that cannot be told.
    void flushHalf() {
        if (highHalf_ != 0) put(0xFFFD);
        highHalf_ = 0;
    }
    void emit(std::uint32_t c) {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        flushHalf();
        put(c);
    }
    // A \uN character: UTF-16 code units, whose surrogate pairs make one character.
    void emitUnit(std::uint32_t unit) {
        pendingSkip_ = 0;
        if (unit >= 0xDC00 && unit < 0xE000 && highHalf_ != 0) {
            put(0x10000 + ((highHalf_ - 0xD800) << 10) + (unit - 0xDC00));
            highHalf_ = 0;
        } else if (unit >= 0xD800 && unit < 0xDC00) {
            flushHalf();
            highHalf_ = unit;
        } else {
            emit(unit);
        }
    }

    std::string out_;
    std::vector<Group> groups_;
    int pendingSkip_ = 0;         // fallback characters still to drop after a \uN
    std::uint32_t highHalf_ = 0;  // the first half of a surrogate pair, waiting for its second
};
}  // namespace

std::optional<std::string> plain(std::string_view rtf) {
    if (rtf.size() > maxBytes || rtf.substr(0, 5) != "{\\rtf") return std::nullopt;
    Tokenizer tokens(rtf);
    Reducer reducer;
    for (;;) {
        switch (reducer.apply(tokens.next())) {
            case Reducer::Step::more:
                break;
            case Reducer::Step::done:
                return std::move(reducer).text();
            case Reducer::Step::failed:
                return std::nullopt;
        }
    }
}

}  // namespace RtfText
