#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 as the program reads and writes it: text from outside (file names,
// device names, stored values) is checked with these before it is shown or
// carried, and decoded code points are written back with appendUtf8.
namespace Utf8 {
// The length of the valid UTF-8 sequence that starts `text` at `i`; 0 when the
// bytes there are not one (overlong forms, surrogates and values beyond
// Unicode included).
std::size_t sequenceAt(std::string_view text, std::size_t i);
// Whether all of `text` is valid UTF-8.
bool isValid(std::string_view text);
// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value.
void append(std::string& out, std::uint32_t codePoint);
}  // namespace Utf8
