#pragma once
#include <optional>
#include <string>

// A desktop's own theme setting, by theme name: Xfce's "/Net/ThemeName" in its
// xsettings channel, MATE's "gtk-theme". Read on the main thread (quick) and
// written from a background thread. On Linux XfconfThemeSetting and
// MateThemeSetting; tests use a fake.
class ThemeSetting {
public:
    virtual ~ThemeSetting() = default;
    // The theme set now; none when the setting cannot be reached.
    virtual std::optional<std::string> theme() const = 0;
    // Sets the theme; false when the setting refused it or did not answer.
    virtual bool setTheme(const std::string& name) = 0;
    // Whether a theme of this name is installed for the desktop's programs.
    virtual bool isInstalled(const std::string& name) const = 0;
};
