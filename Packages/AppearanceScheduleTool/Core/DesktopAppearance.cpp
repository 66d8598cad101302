/*
 * Combines the colour scheme with, on Xfce and MATE, the desktop's theme setting: look() reads
 * both and says dark only when both are dark. setDark() sets the colour scheme first, then moves
 * the theme to its dark or light version, and records in reach_ how far that went. The caller's
 * lightTheme string carries the user's light theme from a switch to dark to the next switch to
 * light.
 */
#include "AppearanceScheduleTool/Core/DesktopAppearance.h"

#include <algorithm>
#include <cctype>

namespace {

// Compares ASCII letters without regard to case; the cast to unsigned char keeps tolower defined
// for bytes above 127.
bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

DesktopAppearance::Desktop DesktopAppearance::desktopNamed(std::string_view currentDesktop) {
    // Tries each colon-separated entry in order, and the first known one wins: "ubuntu:GNOME"
    // skips ubuntu and gives gnome, and an empty string gives other.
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

// The theme setting is kept only for Xfce and MATE; there, a null setting means themeUnreachable
// from the start.
DesktopAppearance::DesktopAppearance(AppearanceSwitching& colourScheme, Desktop desktop, ThemeSetting* theme)
    : colourScheme_(colourScheme),
      theme_(desktop == Desktop::xfce || desktop == Desktop::mate ? theme : nullptr),
      desktopReach_(desktop == Desktop::gnome   ? Reach::wholeDesktop
                    : desktop == Desktop::other ? Reach::appsOnly
                    : theme_                    ? Reach::wholeDesktop
                                                : Reach::themeUnreachable),
      reach_(desktopReach_) {}

std::optional<std::string> DesktopAppearance::darkVersion(const std::string& name) const {
    for (const char* word : {"-dark", "-Dark"}) {
        if (theme_->isInstalled(name + word)) return name + word;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopAppearance::lightVersion(const std::string& name, const std::string& remembered) const {
    if (!remembered.empty() && !isDarkThemeName(remembered) && theme_->isInstalled(remembered)) return remembered;
    // Without a dash, rfind gives npos and the whole name stays: "Adwaita-dark" gives "Adwaita",
    // and "Adwaita" gives itself.
    const std::string plain = name.substr(0, name.rfind('-'));
    if (theme_->isInstalled(plain)) return plain;
    return std::nullopt;
}

AppearanceSwitching::Look DesktopAppearance::themeLook(const std::string& name, bool dark) const {
    if (isDarkThemeName(name)) return {dark, Reach::wholeDesktop};
    const bool hasDark = darkVersion(name).has_value();
    // A light theme shows light, and shows dark only when no dark version is installed, because
    // then there is nothing to switch to.
    return {!dark || !hasDark, hasDark ? Reach::wholeDesktop : Reach::noThemeVariant};
}

bool DesktopAppearance::isDark() const {
    return look(true).shows;
}

AppearanceSwitching::Look DesktopAppearance::look(bool dark) const {
    const bool colours = colourScheme_.look(dark).shows;
    if (!theme_) return {colours, desktopReach_};
    const auto current = theme_->theme();
    if (!current) return {colours, Reach::themeUnreachable};
    const Look theme = themeLook(*current, dark);
    return {theme.shows && colours, theme.reach};
}

std::int32_t DesktopAppearance::setDark(bool dark, std::string& lightTheme) {
    // The colour scheme's code is what this returns; the theme's outcome lands only in reach_.
    const std::int32_t code = colourScheme_.setDark(dark, lightTheme);
    if (!theme_) return code;
    const auto current = theme_->theme();
    if (!current) {
        reach_ = Reach::themeUnreachable;
        return code;
    }
    const Look now = themeLook(*current, dark);
    reach_ = now.reach;
    if (now.shows) return code;  // already so, or no version to switch to
    const auto target = dark ? darkVersion(*current) : lightVersion(*current, lightTheme);
    if (!target) {
        reach_ = Reach::noThemeVariant;
        return code;
    }
    if (!theme_->setTheme(*target)) {
        reach_ = Reach::themeUnreachable;
        return code;
    }
    // Remembered only after the switch to dark has succeeded, so a failed switch keeps the earlier
    // light theme.
    if (dark) lightTheme = *current;
    reach_ = Reach::wholeDesktop;
    return code;
}
