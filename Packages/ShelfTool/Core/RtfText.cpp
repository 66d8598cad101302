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
}  // namespace

std::optional<std::string> plain(std::string_view rtf) {
    if (rtf.size() > maxBytes || rtf.substr(0, 5) != "{\\rtf") return std::nullopt;
    std::string out;
    std::vector<Group> groups;
    int pendingSkip = 0;         // fallback characters still to drop after a \uN
    std::uint32_t highHalf = 0;  // the first half of a surrogate pair, waiting for its second
    std::size_t i = 0;
    const auto put = [&](std::uint32_t c) {
        if (c == 0 || groups.empty() || groups.back().skip) return;  // a NUL is no character of the text
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
        Utf8::append(out, c);
    };
    // A first half left without its second stands for a character that cannot be told.
    const auto flushHalf = [&] {
        if (highHalf != 0) put(0xFFFD);
        highHalf = 0;
    };
    const auto emit = [&](std::uint32_t c) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        flushHalf();
        put(c);
    };
    // A \uN character: UTF-16 code units, whose surrogate pairs make one character.
    const auto emitUnit = [&](std::uint32_t unit) {
        pendingSkip = 0;
        if (unit >= 0xDC00 && unit < 0xE000 && highHalf != 0) {
            put(0x10000 + ((highHalf - 0xD800) << 10) + (unit - 0xDC00));
            highHalf = 0;
        } else if (unit >= 0xD800 && unit < 0xDC00) {
            flushHalf();
            highHalf = unit;
        } else {
            emit(unit);
        }
    };
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            if (int(groups.size()) >= maxDepth) return std::nullopt;
            groups.push_back(groups.empty() ? Group{} : groups.back());
            pendingSkip = 0;
            ++i;
        } else if (c == '}') {
            if (groups.empty()) return std::nullopt;
            flushHalf();
            groups.pop_back();
            pendingSkip = 0;
            ++i;
            if (groups.empty()) return out;  // the document ends here
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else if (c != '\\') {
            emit(static_cast<unsigned char>(c));
            ++i;
        } else {
            if (++i >= rtf.size()) return std::nullopt;
            const char n = rtf[i];
            if (groups.empty()) return std::nullopt;
            if (n == '\\' || n == '{' || n == '}') {
                emit(static_cast<unsigned char>(n));
                ++i;
            } else if (n == '*') {
                groups.back().skip = true;
                ++i;
            } else if (n == '\'') {
                if (i + 2 >= rtf.size() || !std::isxdigit(static_cast<unsigned char>(rtf[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(rtf[i + 2]))) {
                    return std::nullopt;
                }
                emit(fromCodePage(unsigned(std::stoi(std::string(rtf.substr(i + 1, 2)), nullptr, 16))));
                i += 3;
            } else if (n == '\n' || n == '\r') {
                emit('\n');
                ++i;
            } else if (std::isalpha(static_cast<unsigned char>(n))) {
                std::string word;
                while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i])) && word.size() < 32) word += rtf[i++];
                std::optional<long> param;
                const std::size_t start = i;
                if (i < rtf.size() && rtf[i] == '-') ++i;
                while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i])) && i - start < 10) ++i;
                if (i > start && !(i == start + 1 && rtf[start] == '-'))
                    param = std::stol(std::string(rtf.substr(start, i - start)));
                if (i < rtf.size() && rtf[i] == ' ') ++i;
                if (isDestination(word)) {
                    groups.back().skip = true;
                } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
                    emit('\n');
                } else if (word == "tab" || word == "cell") {
                    emit('\t');
                } else if (word == "uc" && param) {
                    groups.back().unicodeSkip = int(std::max(0L, std::min(*param, 8L)));
                } else if (word == "u" && param) {
                    long code = *param;
                    if (code < 0) code += 65536;  // a signed 16-bit value
                    emitUnit(code < 0 ? 0xFFFD : std::uint32_t(std::min(code, 0x10FFFFL + 1)));
                    pendingSkip = groups.back().unicodeSkip;
                    continue;
                }
                pendingSkip = 0;
            } else {
                ++i;  // another control symbol (\~, \-, \_): no character of its own we keep
            }
        }
    }
    return std::nullopt;  // the document never closed
}

}  // namespace RtfText
