#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"
#include "AppearanceScheduleTool/Core/ThemeSetting.h"

// The appearance of the desktop the program runs on: the colour scheme, which
// GNOME and libadwaita apps follow, and on desktops that keep a theme setting
// of their own, that theme too, between a light theme and its dark version
// installed beside it ("Adwaita" and "Adwaita-dark", "Greybird" and
// "Greybird-dark"). The user's light theme is given back on the way to light.
// Where the desktop's theme cannot follow, the colour scheme is still set and
// look() and reach() say how far the appearance goes.
class DesktopAppearance : public AppearanceSwitching {
public:
    // The desktops whose appearance is told apart.
    enum class Desktop {
        gnome,  // follows the colour scheme itself
        xfce,   // GTK theme in xfconf
        mate,   // GTK theme in MATE's settings
        other   // a theme of its own that is not switched (Plasma, LXQt, a bare window manager)
    };
    // The desktop named by XDG_CURRENT_DESKTOP, a colon-separated list ("ubuntu:GNOME", "XFCE").
    static Desktop desktopNamed(std::string_view currentDesktop);
    // Whether a theme's name marks it as dark: its last dash-separated word is "dark" in any case.
    static bool isDarkThemeName(std::string_view name);

    // Over the colour scheme and, for Xfce and MATE, the desktop's theme
    // setting (null on the other desktops, or where it is not reached).
    DesktopAppearance(AppearanceSwitching& colourScheme, Desktop desktop, ThemeSetting* theme);

    bool isDark() const override;
    Look look(bool dark) const override;
    Reach reach() const override { return reach_; }
    std::int32_t setDark(bool dark, std::string& lightTheme) override;

private:
    // The installed dark version of the light theme `name`.
    std::optional<std::string> darkVersion(const std::string& name) const;
    // The light theme to go back to from the dark `name`: the one remembered
    // when it is installed, else the name without its dark word.
    std::optional<std::string> lightVersion(const std::string& name, const std::string& remembered) const;
    // Whether the theme `name` already is `dark`, or has no version that is,
    // and how far a switch reaches from it.
    Look themeLook(const std::string& name, bool dark) const;

    AppearanceSwitching& colourScheme_;
    ThemeSetting* theme_;
    // How far the appearance reaches on this desktop before its theme is read.
    const Reach desktopReach_;
    // As setDark last found it.
    std::atomic<Reach> reach_;
};
