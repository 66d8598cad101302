#include "AppearanceScheduleTool/Core/DesktopAppearance.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

DesktopAppearance::Desktop DesktopAppearance::desktopNamed(std::string_view currentDesktop) {
    while (!currentDesktop.empty()) {
        const auto colon = currentDesktop.find(':');
        const std::string_view name = currentDesktop.substr(0, colon);
        if (sameWord(name, "GNOME")) return Desktop::gnome;
        if (sameWord(name, "XFCE")) return Desktop::xfce;
        if (sameWord(name, "MATE")) return Desktop::mate;
        if (colon == std::string_view::npos) break;
        currentDesktop.remove_prefix(colon + 1);
    }
    return Desktop::other;
}

bool DesktopAppearance::isDarkThemeName(std::string_view name) {
    const auto dash = name.rfind('-');
    return dash != std::string_view::npos && sameWord(name.substr(dash + 1), "dark");
}

DesktopAppearance::DesktopAppearance(AppearanceSwitching& colourScheme, Desktop desktop, ThemeSetting* theme)
    : colourScheme_(colourScheme),
      theme_(desktop == Desktop::xfce || desktop == Desktop::mate ? theme : nullptr),
      reach_(desktop == Desktop::gnome   ? Reach::wholeDesktop
             : desktop == Desktop::other ? Reach::appsOnly
             : theme_                    ? Reach::wholeDesktop
                                         : Reach::themeUnreachable) {}

std::optional<std::string> DesktopAppearance::darkVersion(const std::string& name) const {
    for (const char* word : {"-dark", "-Dark"}) {
        if (theme_->isInstalled(name + word)) return name + word;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopAppearance::lightVersion(const std::string& name, const std::string& remembered) const {
    if (!remembered.empty() && !isDarkThemeName(remembered) && theme_->isInstalled(remembered)) return remembered;
    const std::string plain = name.substr(0, name.rfind('-'));
    if (theme_->isInstalled(plain)) return plain;
    return std::nullopt;
}

bool DesktopAppearance::themeShows(const std::string& name, bool dark) const {
    if (isDarkThemeName(name)) {
        reach_ = Reach::wholeDesktop;
        return dark;
    }
    const bool hasDark = darkVersion(name).has_value();
    reach_ = hasDark ? Reach::wholeDesktop : Reach::noThemeVariant;
    return !dark || !hasDark;
}

bool DesktopAppearance::isDark() const {
    return shows(true);
}

bool DesktopAppearance::shows(bool dark) const {
    const bool colours = colourScheme_.shows(dark);
    if (!theme_) return colours;
    const auto current = theme_->theme();
    if (!current) {
        reach_ = Reach::themeUnreachable;
        return colours;
    }
    return themeShows(*current, dark) && colours;
}

std::int32_t DesktopAppearance::setDark(bool dark, std::string& lightTheme) {
    const std::int32_t code = colourScheme_.setDark(dark, lightTheme);
    if (!theme_) return code;
    const auto current = theme_->theme();
    if (!current) {
        reach_ = Reach::themeUnreachable;
        return code;
    }
    if (themeShows(*current, dark)) return code;  // already so, or no version to switch to
    const auto target = dark ? darkVersion(*current) : lightVersion(*current, lightTheme);
    if (!target) {
        reach_ = Reach::noThemeVariant;
        return code;
    }
    if (!theme_->setTheme(*target)) {
        reach_ = Reach::themeUnreachable;
        return code;
    }
    if (dark) lightTheme = *current;
    reach_ = Reach::wholeDesktop;
    return code;
}
