#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The getting-started handbook: one PDF per language in the program's bundle,
// "getting-started.<language>.pdf", with English as the fall-back.
namespace Handbook {
// The user's language as two letters: the first of LANGUAGE, else LC_ALL,
// LC_MESSAGES or LANG; "en" when none names a language ("C", "POSIX").
std::string preferredLanguage();
// The handbook in `language`, else in English; none when neither is in `folder`.
std::optional<std::filesystem::path> file(const std::filesystem::path& folder, const std::string& language);
}  // namespace Handbook
