#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "PellomarCore/Core/DefaultsValue.h"

// Property lists as the key-bindings file holds them, read from the XML or the
// old-style text form and written as XML. Outside input: the reader is bounded
// in depth, never recurses without limit, and refuses anything malformed; the
// binary form is not read here (it reads as unreadable, so such a file is
// never written over).
namespace PropertyList {
inline constexpr int maxDepth = 64;

std::optional<DefaultsValue> parse(std::string_view bytes);
std::optional<DefaultsValue> parseXML(std::string_view bytes);
std::optional<DefaultsValue> parseText(std::string_view bytes);

// The XML form with the standard header; dictionary keys in ascending order.
// Control characters in texts become character references, so that they read
// back as they were. None when a number is not finite.
std::optional<std::string> toXML(const DefaultsValue& value);
}  // namespace PropertyList
