#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Standard base64 (RFC 4648, with padding), as stored data and keys are written.
namespace Base64 {
std::string encode(const std::vector<std::uint8_t>& bytes);
// None when the text is not canonical padded base64.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
}  // namespace Base64
