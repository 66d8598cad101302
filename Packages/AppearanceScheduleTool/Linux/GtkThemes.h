#pragma once
#include <string>

// The GTK themes installed for the user's programs: a folder of that name
// with a "gtk-3.0" style sheet under the user's themes ($XDG_DATA_HOME/themes,
// ~/.themes) or the system's ($XDG_DATA_DIRS/themes), or one of the themes
// built into GTK 3 itself (Adwaita, HighContrast, HighContrastInverse).
namespace GtkThemes {
bool isInstalled(const std::string& name);
}  // namespace GtkThemes
