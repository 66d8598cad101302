#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The parts of the freedesktop Desktop Entry format the program writes and
// reads: the key-file syntax (desktop entries, mimeapps.list), localized keys
// and the Exec key's quoting. Values are kept as written; `stringValue` and
// `parseExec` read their escapes.
namespace DesktopEntry {
using Group = std::map<std::string, std::string>;
// Group name -> key -> raw value.
using KeyFile = std::map<std::string, Group>;

// The groups of a key file's text. Blank lines and comments are skipped, and
// so are lines that are neither a "[group]" header nor a "key=value" pair;
// spaces around the key and the value go. Keys before the first header, or
// after a malformed one, belong to no group and are dropped. Where a key is
// given twice in a group, the first one counts.
KeyFile parseKeyFile(const std::string& text);
// The groups of the key file at `path` (a link is followed); none when it cannot be read or is
// larger than desktop files and association lists ever are (256 KiB).
std::optional<KeyFile> readKeyFile(const std::filesystem::path& path);
// A string value with its escapes (\s, \n, \t, \r, \\) read; an unknown
// escape stays as written.
std::string stringValue(const std::string& raw);
// The raw value of a localized key for the first of `languages` (locale names
// such as "nl_BE") that the group translates, trying "key[nl_BE]" before
// "key[nl]"; else the key itself. Empty values count as missing.
std::optional<std::string> localized(const Group& group, const std::string& key, const std::vector<std::string>& languages);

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
std::optional<Group> mainGroup(const std::string& text);
}  // namespace DesktopEntry
