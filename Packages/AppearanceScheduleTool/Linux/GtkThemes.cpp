/*
 * Accepts a theme name only as one plain folder name, answers GTK's built-in themes at once, and
 * otherwise looks for a gtk-3.0 folder under each theme root in turn.
 */
#include "AppearanceScheduleTool/Linux/GtkThemes.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "PellomarCore/Core/Xdg.h"

namespace GtkThemes {

bool isInstalled(const std::string& name) {
    // The name comes from the desktop's settings: a plain folder name only.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    if (name == "Adwaita" || name == "HighContrast" || name == "HighContrastInverse") return true;
    std::vector<std::filesystem::path> roots;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME counts only when it is absolute; otherwise the ~/.local/share default is used,
    // and a relative value is ignored.
    if (dataHome && dataHome[0] == '/') {
        roots.emplace_back(std::filesystem::path(dataHome) / "themes");
    } else if (home && home[0] == '/') {
        roots.emplace_back(std::filesystem::path(home) / ".local/share/themes");
    }
    if (home && home[0] == '/') roots.emplace_back(std::filesystem::path(home) / ".themes");
    for (const auto& dir : Xdg::dataDirs()) roots.push_back(dir / "themes");
    // An unreadable root gives false through error instead of throwing.
    std::error_code error;
    for (const auto& root : roots) {
        if (std::filesystem::is_directory(root / name / "gtk-3.0", error)) return true;
    }
    return false;
}

}  // namespace GtkThemes
