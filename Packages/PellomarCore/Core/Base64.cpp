/*
 * Converts between bytes and padded standard base64, using one 64-character alphabet and its
 * inverse table built at compile time. encode turns whole three-byte groups into four characters
 * and pads a last one or two bytes. decode strips the padding and feeds six bits at a time into an
 * accumulator, emitting a byte whenever eight are gathered.
 */
#include "PellomarCore/Core/Base64.h"

#include <array>

namespace Base64 {
namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's six bits; -1 for any character outside the alphabet.
constexpr std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();
}  // namespace

std::string encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Four characters per started group: 4 bytes reserve 8.
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 63];
        out += alphabet[(group >> 6) & 63];
        out += alphabet[group & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // A short tail is shifted as if zero bytes followed it: "Ma" gives the group 0x4D6100 and
        // the output "TWE=".
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | (rest == 2 ? std::uint32_t(bytes[i + 1]) << 8 : 0);
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 63];
        out += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    // The empty text passes this check and decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two '=' and only at the end; every other character from the alphabet.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && padding == 1 && text[text.size() - 2] == '=') ++padding;
    const std::string_view data = text.substr(0, text.size() - padding);
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : data) {
        const int value = values[static_cast<unsigned char>(c)];
        // A '=' left inside the data, as in "A===" once two are stripped, maps to -1 and refuses
        // the text.
        if (value < 0) return std::nullopt;
        group = (group << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(group >> bits));
            // Keeps only the bits not yet emitted, so group stays under 2^14; the 2 or 4 bits left
            // after the last character of padded text are dropped.
            group &= (1u << bits) - 1;
        }
    }
    return out;
}

}  // namespace Base64
