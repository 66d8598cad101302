#pragma once
#include "AppearanceScheduleTool/Core/ThemeSetting.h"

// Xfce's GTK theme: the property "/Net/ThemeName" of xfconf's "xsettings"
// channel, which Xfce's settings daemon hands to the panel and every GTK
// program. Read and written over the session bus through xfconf's own service
// (org.xfce.Xfconf, started on demand). A property never set reads as GTK's
// default theme, Adwaita.
class XfconfThemeSetting final : public ThemeSetting {
public:
    static constexpr const char* channel = "xsettings";
    static constexpr const char* property = "/Net/ThemeName";

    std::optional<std::string> theme() const override;
    bool setTheme(const std::string& name) override;
    bool isInstalled(const std::string& name) const override;
};
