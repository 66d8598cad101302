#pragma once
#include <filesystem>
#include <optional>
#include <string>

// A module's resource bundle: the folder "<Module>_<Module>" under the
// program's share/pellomar-kit, holding its compiled catalogues
// (locale/<ll>/LC_MESSAGES/<Module>.mo), templates and images. Texts are looked
// up with gettext in the module's own text domain; the English text is the key.
class Bundle {
public:
    // The bundle of `moduleName`. A module cannot work without its bundle: when
    // it is missing the program stops with "unable to find bundle named <name>".
    static const Bundle& module(const std::string& moduleName);
    // The same lookup without stopping.
    static std::optional<Bundle> find(const std::string& moduleName);
    // Where bundles are looked for: $PELLOMAR_SHARE_DIR, else share/pellomar-kit
    // beside the folder of the running binary.
    static std::filesystem::path searchRoot();

    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path resource(const std::string& relativePath) const { return path_ / relativePath; }
    // The text for the current language; the English text when there is no translation.
    std::string localized(const char* english) const;
    std::string localized(const std::string& english) const { return localized(english.c_str()); }

private:
    Bundle(std::string module, std::string name, std::filesystem::path path);
    std::string module_;
    std::string name_;
    std::filesystem::path path_;
};

namespace Localization {
// Chooses the language of every bundle's texts: a code such as "nl" or "fr",
// or empty for the user's own (LANGUAGE / LC_MESSAGES / LANG).
void setLanguage(const std::string& code);
}  // namespace Localization
