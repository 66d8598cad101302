#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "PellomarCore/Core/DefaultsValue.h"

// Property lists as the key-bindings file holds them, read from the XML or the
// old-style text form and written as XML. Outside input: the reader is bounded
// in depth, never recurses without limit, and refuses anything malformed; the
// binary form is not read here (it reads as unreadable, so such a file is
// never written over). It also refuses what could not be kept exactly: text
// that is not UTF-8, lone surrogates, characters XML cannot hold, integers
// beyond 64 bits, reals that are not finite, dates that do not exist, octal
// escapes of the old NeXTSTEP character set. Whatever toXML writes, parse
// reads back as the same value.
namespace PropertyList {
inline constexpr int maxDepth = 64;

std::optional<DefaultsValue> parse(std::string_view bytes);
std::optional<DefaultsValue> parseXML(std::string_view bytes);
std::optional<DefaultsValue> parseText(std::string_view bytes);

// The XML form with the standard header; dictionary keys in ascending order.
// None when XML cannot hold a value exactly: a text with a control character
// other than tab, line feed and carriage return, or that is not UTF-8; a real
// that is not finite; a date outside the years 0000-9999 or between seconds.
std::optional<std::string> toXML(const DefaultsValue& value);
}  // namespace PropertyList
