#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"

// The desktop's appearance as the "color-scheme" key of the
// "org.gnome.desktop.interface" settings schema: "prefer-dark" for dark,
// "default" for light. GNOME 42 and later follows this key, as do GTK 4 and
// libadwaita programs on any desktop, and the desktop portal's GNOME and GTK
// back-ends pass it on to the programs that ask the portal. Desktops with a
// theme setting of their own (Plasma, Xfce, MATE, LXQt) do not follow it.
// Writes go through GIO's settings API and are synced before setDark returns;
// it then reads the value back, and where the settings service has not told
// of it yet, waits for its change (up to readBackLimit) before it calls the
// write failed. Nothing is run in a shell.
//
// Without the schema (or with an old one that has no "color-scheme"), isDark
// reads the desktop portal's "org.freedesktop.appearance" "color-scheme"
// where a portal answers, and setDark fails with noSchema.
//
// Making one touches nothing: the schema is looked up at the first read or
// write, and GIO's settings (dconf and its bus connection) start only then.
class GSettingsAppearanceSwitcher final : public AppearanceSwitching {
public:
    static constexpr const char* schemaId = "org.gnome.desktop.interface";
    static constexpr const char* key = "color-scheme";
    // setDark's failures, beside 0 for success.
    static constexpr std::int32_t noSchema = -1;    // this desktop has no colour-scheme setting
    static constexpr std::int32_t notWritable = 1;  // the key is locked or refused the value
    static constexpr std::int32_t notSynced = 2;    // written, but it did not read back
    static constexpr std::chrono::milliseconds readBackLimit{3000};

    GSettingsAppearanceSwitcher();

    bool isDark() const override;
    std::int32_t setDark(bool dark, std::string& lightTheme) override;
    // The same, for callers that keep no desktop theme: this switcher sets none.
    std::int32_t setDark(bool dark) {
        std::string none;
        return setDark(dark, none);
    }

    // Whether the schema with its "color-scheme" key is installed.
    bool hasSchema() const;
    // The key's current value, none without the schema.
    std::optional<std::string> colorScheme() const;
    // The portal's colour-scheme preference (0 none, 1 dark, 2 light), none
    // when no portal answers on the session bus.
    static std::optional<unsigned> portalColorScheme();

private:
    std::int32_t writeAndConfirm(const char* value, struct _GMainContext* context) const;
    mutable std::once_flag lookedUp_;
    mutable bool hasSchema_ = false;
};
