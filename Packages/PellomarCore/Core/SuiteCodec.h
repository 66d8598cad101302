#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "PellomarCore/Core/DefaultsValue.h"

// The largest suite and the deepest nesting of lists and dictionaries read or written.
struct SuiteCodecLimits {
    std::size_t maxBytes = 64 * 1024 * 1024;
    int maxDepth = 100;
};

// The stored form of a settings suite: one JSON document whose values each
// name their type, so that every type survives a round trip through the file
// (a Boolean is not the text "false"). A value that would not read back (a
// number that is not finite, text that is not UTF-8, nesting deeper than the
// limit, a suite larger than the limit) is refused rather than written.
class SuiteCodec {
public:
    using Limits = SuiteCodecLimits;

    // The encoded form of a whole suite, as stored on disk; none when a value
    // would not read back.
    static std::optional<std::string> encode(const std::map<std::string, DefaultsValue>& values, const Limits& limits = {});
    // The values of an encoded suite; none when the text is not a valid suite.
    static std::optional<std::map<std::string, DefaultsValue>> decode(const std::string& text, const Limits& limits = {});
};
