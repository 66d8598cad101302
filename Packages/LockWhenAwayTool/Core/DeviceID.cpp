/*
 * Converts between Bluetooth identifiers and addresses in the tool's upper-case UUID form. parse()
 * checks the shape and upper-cases the text. fromAddress() packs a colon-separated address into
 * the last twelve digits behind a fixed zero prefix. toAddress() undoes that, but only after
 * running the identifier through parse(), so it accepts the same texts in either case.
 */
#include "LockWhenAwayTool/Core/DeviceID.h"

#include <cctype>

namespace DeviceIDs {
namespace {
bool isHex(char c) {
    // The cast to unsigned char keeps isxdigit defined for chars with the high bit set.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
constexpr const char* addressPrefix = "00000000-0000-0000-0000-";
}  // namespace

std::optional<std::string> parse(const std::string& text) {
    // 36 is 32 hex digits plus the four dashes at positions 8, 13, 18 and 23; any other length or
    // character gives none.
    if (text.size() != 36) return std::nullopt;
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? out[i] != '-' : !isHex(out[i])) return std::nullopt;
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
    }
    return out;
}

std::optional<std::string> fromAddress(const std::string& address) {
    // 17 is six digit pairs and five colons. Positions where i % 3 == 2 (2, 5, 8, 11, 14) must be
    // colons.
    if (address.size() != 17) return std::nullopt;
    std::string digits;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i % 3 == 2) {
            if (address[i] != ':') return std::nullopt;
        } else {
            if (!isHex(address[i])) return std::nullopt;
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(address[i])));
        }
    }
    // Example: "aa:bb:cc:dd:ee:ff" gives "00000000-0000-0000-0000-AABBCCDDEEFF".
    return addressPrefix + digits;
}

std::optional<std::string> toAddress(const std::string& id) {
    const auto parsed = parse(id);
    // rfind with position 0 is a starts-with test, so identifiers without the zero prefix give
    // none.
    if (!parsed || parsed->rfind(addressPrefix, 0) != 0) return std::nullopt;
    // 24 is the prefix's length, which leaves twelve digits; they are rejoined two at a time with
    // colons between them.
    const std::string digits = parsed->substr(24);
    std::string address;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (!address.empty()) address += ':';
        address += digits.substr(i, 2);
    }
    return address;
}
}  // namespace DeviceIDs
