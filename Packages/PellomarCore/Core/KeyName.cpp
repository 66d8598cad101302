/*
 * Names keys for display. A fixed table gives names to special keys by stored key code. Every
 * other key takes the text the layout types for it, upper-cased by a small UTF-8 decoder that
 * covers ASCII, Latin-1 and Latin Extended-A code points.
 */
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/Utf8.h"

#include <atomic>
#include <map>

namespace {

const std::map<std::uint32_t, std::string>& specialNames() {
    // Built once on the first call; C++ makes that initialisation thread-safe.
    static const std::map<std::uint32_t, std::string> names{
        {49, "Space"},   {36, "\u21A9"},  {48, "\u21E5"},  {51, "\u232B"},  {117, "\u2326"}, {53, "\u238B"},  {123, "\u2190"},
        {124, "\u2192"}, {126, "\u2191"}, {125, "\u2193"}, {115, "\u2196"}, {119, "\u2198"}, {116, "\u21DE"}, {121, "\u21DF"},
        {122, "F1"},     {120, "F2"},     {99, "F3"},      {118, "F4"},     {96, "F5"},      {97, "F6"},      {98, "F7"},
        {100, "F8"},     {101, "F9"},     {109, "F10"},    {103, "F11"},    {111, "F12"},
    };
    return names;
}

// Upper-cases ASCII and the Latin-1 and Latin Extended-A letters a layout may
// type (é -> É, ß stays); anything else is kept as typed.
std::string upperCased(const std::string& s) {
    std::u32string u;
    // Decodes by lead byte without checking continuation bytes; an unknown lead byte, or a
    // sequence that would run past the end, returns the input unchanged. For "é" (C3 A9): (0x03 <<
    // 6) | 0x29 gives 0xE9.
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        } else
            return s;
        // ASCII a–z and 0xE0–0xFE (not 0xF7) drop 32, so 0xE9 becomes 0xC9 and ß (0xDF) stays. Odd
        // code points in 0x100–0x17F, apart from the four listed, drop 1, so 0x101 becomes 0x100.
        if (cp >= 'a' && cp <= 'z')
            cp -= 32;
        else if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
            cp -= 32;
        else if (cp >= 0x100 && cp <= 0x17F && (cp % 2) == 1 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F)
            cp -= 1;
        u.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    std::string out;
    // Re-encodes the adjusted code points through Utf8::append.
    for (char32_t cp : u) Utf8::append(out, cp);
    return out;
}
}  // namespace

namespace KeyName {

std::optional<std::string> special(std::uint32_t keyCode) {
    auto it = specialNames().find(keyCode);
    if (it == specialNames().end()) return std::nullopt;
    return it->second;
}

std::string of(std::uint32_t keyCode, const KeyboardLayout* layout) {
    // A fixed name wins even when a layout is given.
    if (auto name = special(keyCode)) return *name;
    // Codes above 65535 get "?" without asking the layout.
    if (!layout || keyCode > 65535) return "?";
    auto chars = layout->characters(keyCode);
    if (!chars || chars->empty()) return "?";
    return upperCased(*chars);
}

}  // namespace KeyName
