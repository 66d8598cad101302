/*
 * Picks the handbook's language from the user's locale settings and finds that language's PDF in a
 * folder, falling back to English.
 */
#include "PellomarCore/Core/Handbook.h"

#include <cctype>

#include "PellomarCore/Core/Xdg.h"

namespace Handbook {
std::string preferredLanguage() {
    for (const auto& name : Xdg::preferredLanguages()) {
        if (name.size() < 2) continue;
        const std::string two = name.substr(0, 2);
        // The first entry that starts with two letters wins: "de_DE.UTF-8" gives "de".
        if (std::isalpha(static_cast<unsigned char>(two[0])) && std::isalpha(static_cast<unsigned char>(two[1]))) return two;
    }
    return "en";
}

std::optional<std::filesystem::path> file(const std::filesystem::path& folder, const std::string& language) {
    for (const std::string& code : {language, std::string("en")}) {
        std::error_code ec;
        const auto path = folder / ("getting-started." + code + ".pdf");
        // With the error_code overload, a path that cannot be checked counts as missing instead of
        // throwing.
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::nullopt;
}
}  // namespace Handbook
