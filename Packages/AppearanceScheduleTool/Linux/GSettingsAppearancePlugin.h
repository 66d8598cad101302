#pragma once
#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"

// How the program reaches the desktop's appearance without linking GIO: the
// switcher (the colour scheme through GSettingsAppearanceSwitcher, and on Xfce
// and MATE their theme setting, as DesktopAppearance combines them for the
// desktop XDG_CURRENT_DESKTOP names) is built into the plug-in
// lib/libpellomar-kit-gio.so (with the other adapters that need GIO), which
// the program loads when the appearance is first read or set. The entry point
// makes a new switcher that the caller owns and deletes (the port's
// destructor is virtual).
namespace GSettingsAppearancePlugin {
inline constexpr const char* file = "libpellomar-kit-gio.so";
inline constexpr const char* make = "pellomar_kit_gio_make_appearance_switcher";
using Make = AppearanceSwitching*();
}  // namespace GSettingsAppearancePlugin
