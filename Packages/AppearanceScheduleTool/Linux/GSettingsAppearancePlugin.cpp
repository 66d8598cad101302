// The appearance switcher's entry point in the plug-in libpellomar-kit-gio.so.
#include "AppearanceScheduleTool/Linux/GSettingsAppearancePlugin.h"

#include <type_traits>

#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"

PELLOMAR_PLUGIN_EXPORT AppearanceSwitching* pellomar_kit_gio_make_appearance_switcher() {
    return new GSettingsAppearanceSwitcher;
}
static_assert(std::is_same_v<decltype(pellomar_kit_gio_make_appearance_switcher), GSettingsAppearancePlugin::Make>);
