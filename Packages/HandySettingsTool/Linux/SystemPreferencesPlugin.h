#pragma once
#include "HandySettingsTool/Core/PreferencesStore.h"

// How the program reaches SystemPreferences without linking GIO: the store is
// built into the plug-in lib/libpellomar-kit-gio.so (with the other adapters
// that need GIO), which the program loads when a preference is first asked
// for. The entry point makes a new store that the caller owns and deletes
// (the port's destructor is virtual).
namespace SystemPreferencesPlugin {
inline constexpr const char* file = "libpellomar-kit-gio.so";
inline constexpr const char* make = "pellomar_kit_gio_make_system_preferences";
using Make = PreferencesStore*();
}  // namespace SystemPreferencesPlugin
