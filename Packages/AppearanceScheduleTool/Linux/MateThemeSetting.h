#pragma once
#include <mutex>

#include "AppearanceScheduleTool/Core/ThemeSetting.h"

// MATE's GTK theme: the "gtk-theme" key of the "org.mate.interface" settings
// schema, which MATE's settings daemon hands to the panel and every GTK
// program. Without that schema installed (MATE's desktop files absent) the
// setting reads as not reached and nothing is written: the settings library
// would stop the program on a schema it does not know, so it is looked up first.
class MateThemeSetting final : public ThemeSetting {
public:
    static constexpr const char* schemaId = "org.mate.interface";
    static constexpr const char* key = "gtk-theme";

    std::optional<std::string> theme() const override;
    bool setTheme(const std::string& name) override;
    bool isInstalled(const std::string& name) const override;

    // Whether the schema with its "gtk-theme" key is installed.
    bool hasSchema() const;

private:
    mutable std::once_flag lookedUp_;
    mutable bool hasSchema_ = false;
};
