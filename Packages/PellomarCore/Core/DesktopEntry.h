#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// The parts of the freedesktop Desktop Entry format the program writes and
// reads back: the Exec key's quoting and the keys of the main group.
namespace DesktopEntry {
// One argument as it must stand in an Exec value (before the value's own
// escapes): quoted when it holds a reserved character, with `"`, `` ` ``, `$`
// and `\` escaped inside the quotes and `%` doubled.
std::string quoteExecArgument(const std::string& argument);
// A whole Exec line for `arguments`, with the string escapes of a value applied.
std::string execValue(const std::vector<std::string>& arguments);
// The arguments an Exec value stands for, field codes dropped and `%%` read as
// `%`; none when the value is malformed (an open quote, a bad escape).
std::optional<std::vector<std::string>> parseExec(const std::string& value);
// The keys of the "[Desktop Entry]" group, raw values; none when the text has no such group.
std::optional<std::map<std::string, std::string>> mainGroup(const std::string& text);
}  // namespace DesktopEntry
