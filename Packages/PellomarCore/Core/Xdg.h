#pragma once
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The desktop's search folders and the user's languages, as the freedesktop
// base-directory rules and gettext read them from the environment. Every
// reader of XDG_DATA_DIRS, XDG_CONFIG_DIRS and the language variables asks
// here, so they agree. Each takes the environment to read, the process's own
// by default.
namespace Xdg {
// Looks a variable up: its value, or null when it is not set.
using Environment = std::function<const char*(const char* name)>;

// XDG_DATA_DIRS, most important first: absolute entries only, and
// /usr/local/share:/usr/share when it is unset, empty or has none.
std::vector<std::filesystem::path> dataDirs(const Environment& environment = ::getenv);
// XDG_CONFIG_DIRS read the same way, /etc/xdg by default.
std::vector<std::filesystem::path> configDirs(const Environment& environment = ::getenv);
// The user's languages, most preferred first, as locale names without their
// code set or modifier ("nl_BE", "fr"): the entries of LANGUAGE, then the
// first of LC_ALL, LC_MESSAGES and LANG that is set. The C and POSIX locales
// name no language and are left out; no entry is given twice.
std::vector<std::string> preferredLanguages(const Environment& environment = ::getenv);
}  // namespace Xdg
