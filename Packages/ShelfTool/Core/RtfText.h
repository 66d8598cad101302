#pragma once
#include <optional>
#include <string>
#include <string_view>

// The plain characters of an RTF document, as UTF-8: paragraphs and line
// breaks become "\n", tabs "\t", \'hh and \uN characters are decoded, and
// destinations that hold no text of the document (font and colour tables,
// style sheets, pictures, document information, "\*" groups) are skipped.
// RTF comes from other programs: the reader is bounded (at most `maxBytes`
// of input, 100 nested groups) and gives none for anything it cannot read
// rather than guessing.
namespace RtfText {
inline constexpr std::size_t maxBytes = 4 * 1024 * 1024;
std::optional<std::string> plain(std::string_view rtf);
}  // namespace RtfText
