// The appearance switcher's entry point in the plug-in libpellomar-kit-gio.so.
#include "AppearanceScheduleTool/Linux/GSettingsAppearancePlugin.h"

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "AppearanceScheduleTool/Core/DesktopAppearance.h"
#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"
#include "AppearanceScheduleTool/Linux/MateThemeSetting.h"
#include "AppearanceScheduleTool/Linux/XfconfThemeSetting.h"

namespace {

// What the desktop's appearance is built over, made before it: the colour
// scheme, and the theme setting of a desktop that keeps one we can switch.
struct AppearanceParts {
    explicit AppearanceParts(DesktopAppearance::Desktop desktop) {
        if (desktop == DesktopAppearance::Desktop::xfce) theme = std::make_unique<XfconfThemeSetting>();
        if (desktop == DesktopAppearance::Desktop::mate) theme = std::make_unique<MateThemeSetting>();
    }
    GSettingsAppearanceSwitcher colourScheme;
    std::unique_ptr<ThemeSetting> theme;
};

// The appearance of the desktop this session names, owning its parts.
class SessionAppearance final : private AppearanceParts, public DesktopAppearance {
public:
    explicit SessionAppearance(Desktop desktop)
        : AppearanceParts(desktop), DesktopAppearance(colourScheme, desktop, theme.get()) {}
};

}  // namespace

PELLOMAR_PLUGIN_EXPORT AppearanceSwitching* pellomar_kit_gio_make_appearance_switcher() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return new SessionAppearance(DesktopAppearance::desktopNamed(desktop ? desktop : ""));
}
static_assert(std::is_same_v<decltype(pellomar_kit_gio_make_appearance_switcher), GSettingsAppearancePlugin::Make>);
