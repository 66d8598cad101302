#include "PellomarCore/Core/Handbook.h"

#include <cctype>
#include <cstdlib>

namespace Handbook {
std::string preferredLanguage() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string first = std::string(value).substr(0, std::string(value).find(':'));
        if (first.size() < 2 || first == "C" || first.rfind("C.", 0) == 0 || first == "POSIX") continue;
        const std::string two = first.substr(0, 2);
        if (std::isalpha(static_cast<unsigned char>(two[0])) && std::isalpha(static_cast<unsigned char>(two[1]))) return two;
    }
    return "en";
}

std::optional<std::filesystem::path> file(const std::filesystem::path& folder, const std::string& language) {
    for (const std::string& code : {language, std::string("en")}) {
        std::error_code ec;
        const auto path = folder / ("getting-started." + code + ".pdf");
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::nullopt;
}
}  // namespace Handbook
