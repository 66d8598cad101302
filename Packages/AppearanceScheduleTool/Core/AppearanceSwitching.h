#pragma once
#include <cstdint>
#include <string>

// Reads and sets the desktop's light or dark appearance for the schedule.
// isDark and look are read on the main thread and must be quick;
// setDark may block and is only called from a background thread. On Linux the
// desktop's colour-scheme setting, and on desktops with a theme setting of
// their own (Xfce, MATE) that theme too; tests use FakeAppearanceSwitcher.
class AppearanceSwitching {
public:
    // How far a light or dark appearance reaches on this desktop. Every value
    // but the first means that GNOME and libadwaita apps follow, and the
    // desktop's own theme (its panels, its windows, GTK 3 apps) does not.
    enum class Reach {
        wholeDesktop,     // the desktop follows the colour scheme, or its theme switches with it
        appsOnly,         // the desktop has a theme setting that is not switched (Plasma, LXQt, others)
        noThemeVariant,   // the desktop's theme has no dark (or light) version installed
        themeUnreachable  // the desktop's theme setting did not answer
    };

    virtual ~AppearanceSwitching() = default;
    // Whether the desktop's appearance is dark now.
    virtual bool isDark() const = 0;
    // The desktop against `dark` (true: dark), from one reading of it.
    struct Look {
        bool shows;   // it shows `dark` wherever this switcher can set it: no switch is needed
        Reach reach;  // how far the appearance reaches
    };
    virtual Look look(bool dark) const { return {isDark() == dark, Reach::wholeDesktop}; }
    // How far the appearance reaches, as the last setDark() found it; read on
    // setDark's thread after it returns.
    virtual Reach reach() const { return Reach::wholeDesktop; }
    // Sets the appearance (true: dark). 0 when it was set; otherwise a code for
    // the user's problem report (-1: the setting could not be reached at all).
    // `lightTheme` is the desktop's own light theme, kept by the caller between
    // switches: a switch to dark stores the theme it replaces there, and a
    // switch to light puts it back (empty: none known).
    virtual std::int32_t setDark(bool dark, std::string& lightTheme) = 0;
};
