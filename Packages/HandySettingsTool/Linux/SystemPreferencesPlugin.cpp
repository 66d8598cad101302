// The preferences store's entry point in the plug-in libpellomar-kit-gio.so.
#include "HandySettingsTool/Linux/SystemPreferencesPlugin.h"

#include <type_traits>

#include "HandySettingsTool/Linux/SystemPreferences.h"

PELLOMAR_PLUGIN_EXPORT PreferencesStore* pellomar_kit_gio_make_system_preferences() {
    return new SystemPreferences;
}
static_assert(std::is_same_v<decltype(pellomar_kit_gio_make_system_preferences), SystemPreferencesPlugin::Make>);
