#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"
#include "AppearanceScheduleTool/Core/DesktopAppearance.h"
#include "AppearanceScheduleTool/Testing/FakeThemeSetting.h"
#include "AppearanceScheduleTool/Testing/ScheduleFakes.h"

namespace {

using Desktop = DesktopAppearance::Desktop;
using Reach = AppearanceSwitching::Reach;

TEST(DesktopAppearanceNames, TheDesktopIsTheFirstOneKnownInTheList) {
    struct Case {
        const char* current;
        Desktop expected;
    };
    for (const Case c : {Case{"GNOME", Desktop::gnome}, Case{"ubuntu:GNOME", Desktop::gnome}, Case{"XFCE", Desktop::xfce},
                         Case{"MATE", Desktop::mate}, Case{"KDE", Desktop::other}, Case{"LXQt", Desktop::other},
                         Case{"X-Cinnamon", Desktop::other}, Case{"", Desktop::other}, Case{"::", Desktop::other},
                         Case{"Unity:XFCE", Desktop::xfce}}) {
        EXPECT_EQ(DesktopAppearance::desktopNamed(c.current), c.expected) << c.current;
    }
    for (const char* dark : {"Adwaita-dark", "Arc-Dark", "Greybird-DARK"}) {
        EXPECT_TRUE(DesktopAppearance::isDarkThemeName(dark)) << dark;
    }
    for (const char* light : {"Adwaita", "Arc-Darker", "Materia-dark-compact", "dark", "Greybird"}) {
        EXPECT_FALSE(DesktopAppearance::isDarkThemeName(light)) << light;
    }
}

// The desktop's appearance over a fake colour scheme and a fake theme setting,
// which starts light with "Greybird" and its dark version installed.
class DesktopAppearanceFixture : public ::testing::Test {
protected:
    DesktopAppearanceFixture() {
        theme.current = "Greybird";
        theme.installed = {"Greybird", "Greybird-dark", "Adwaita"};
    }
    FakeAppearanceSwitcher colours;
    FakeThemeSetting theme;
    std::string lightTheme;  // as the schedule keeps it between switches
};

TEST_F(DesktopAppearanceFixture, XfceSwitchesItsThemeToTheDarkVersionAndBack) {
    for (const Desktop desktop : {Desktop::xfce, Desktop::mate}) {
        theme.current = "Greybird";
        DesktopAppearance appearance(colours, desktop, &theme);
        EXPECT_TRUE(appearance.look(false).shows);
        EXPECT_FALSE(appearance.look(true).shows);
        EXPECT_EQ(appearance.setDark(true, lightTheme), 0);
        EXPECT_EQ(theme.current, "Greybird-dark");
        EXPECT_TRUE(colours.dark);
        EXPECT_EQ(lightTheme, "Greybird");
        EXPECT_TRUE(appearance.look(true).shows);
        EXPECT_EQ(appearance.reach(), Reach::wholeDesktop);
        EXPECT_EQ(appearance.setDark(false, lightTheme), 0);
        EXPECT_EQ(theme.current, "Greybird");
        EXPECT_FALSE(colours.dark);
        EXPECT_TRUE(appearance.look(false).shows);
    }
}

TEST_F(DesktopAppearanceFixture, TheLightThemeGivenBackIsTheOneRememberedNotTheDarkOnesNamesake) {
    // Dark for the night, then "Adwaita-dark" picked by hand: morning brings back the user's light theme.
    theme.installed.insert("Adwaita-dark");
    DesktopAppearance appearance(colours, Desktop::xfce, &theme);
    ASSERT_EQ(appearance.setDark(true, lightTheme), 0);
    theme.current = "Adwaita-dark";
    EXPECT_FALSE(appearance.look(false).shows);
    EXPECT_EQ(appearance.setDark(false, lightTheme), 0);
    EXPECT_EQ(theme.current, "Greybird");
    // With none remembered, or the remembered one gone, the dark theme's light namesake.
    for (const char* remembered : {"", "Removed"}) {
        theme.current = "Adwaita-dark";
        std::string kept = remembered;
        EXPECT_EQ(appearance.setDark(false, kept), 0);
        EXPECT_EQ(theme.current, "Adwaita") << remembered;
    }
}

TEST_F(DesktopAppearanceFixture, WhereTheThemeCannotFollowTheColourSchemeStillSwitchesAndTheReachSaysSo) {
    struct Case {
        const char* name;
        Desktop desktop;
        std::optional<std::string> current;  // none: the setting does not answer
        bool writable;
        Reach reach;
    };
    for (const Case& c : {Case{"no dark version", Desktop::xfce, "Menta", true, Reach::noThemeVariant},
                          Case{"not answering", Desktop::mate, std::nullopt, true, Reach::themeUnreachable},
                          Case{"refusing the write", Desktop::xfce, "Greybird", false, Reach::themeUnreachable},
                          Case{"a theme of its own", Desktop::other, "Greybird", true, Reach::appsOnly}}) {
        colours.dark = false;
        theme.current = c.current;
        theme.writable = c.writable;
        theme.writes.clear();
        lightTheme.clear();
        DesktopAppearance appearance(colours, c.desktop, &theme);
        EXPECT_EQ(appearance.setDark(true, lightTheme), 0) << c.name;
        EXPECT_TRUE(colours.dark) << c.name;
        EXPECT_EQ(theme.current, c.current) << c.name;
        EXPECT_EQ(appearance.reach(), c.reach) << c.name;
        EXPECT_EQ(lightTheme, "") << c.name;
        // Nothing more can be done: the schedule does not try again at each
        // evaluation, but for a setting that refused a write it may take next time.
        EXPECT_EQ(appearance.look(true).shows, c.writable) << c.name;
        // A look on the main thread leaves what the switch found to the switch's thread.
        EXPECT_EQ(appearance.reach(), c.reach) << c.name;
    }
    // Plasma and other desktops: their theme setting is never touched.
    EXPECT_TRUE(theme.writes.empty());
}

TEST_F(DesktopAppearanceFixture, GnomeFollowsTheColourSchemeAloneAndItsFailureIsTheSwitchs) {
    DesktopAppearance appearance(colours, Desktop::gnome, &theme);
    EXPECT_EQ(appearance.reach(), Reach::wholeDesktop);
    EXPECT_EQ(appearance.setDark(true, lightTheme), 0);
    EXPECT_EQ(theme.current, "Greybird");
    EXPECT_TRUE(appearance.look(true).shows);
    colours.nextCode = 2;
    DesktopAppearance xfce(colours, Desktop::xfce, &theme);
    EXPECT_EQ(xfce.setDark(false, lightTheme), 2);
}

// The schedule over the desktop's appearance: a colour scheme left dark while
// the theme stayed light (as an earlier version left Xfce) is put right, the
// light theme is kept in the store across a restart, and the status knows how
// far the switch reached.
TEST_F(DesktopAppearanceFixture, TheScheduleSwitchesAThemeLeftLightAndKeepsTheLightThemeAcrossARestart) {
    ScheduleFakes fakes;
    ManualBackgroundRunner background;
    colours.dark = true;  // written by an earlier run; the theme stayed "Greybird"
    fakes.clock.set(ScheduleFakes::utc(2026, 6, 1, 22, 0));
    {
        DesktopAppearance appearance(colours, Desktop::xfce, &theme);
        AppearanceScheduleController controller(fakes.ports(appearance), background);
        controller.start();
        controller.setOn(true);
        fakes.settle(background);
        EXPECT_EQ(theme.current, "Greybird-dark");
        EXPECT_EQ(controller.reach(), Reach::wholeDesktop);
        EXPECT_EQ(fakes.defaults.text(AppearanceScheduleController::lightThemeKey), "Greybird");
    }
    theme.current = "Greybird-dark";
    fakes.clock.set(ScheduleFakes::utc(2026, 6, 2, 8, 0));
    DesktopAppearance appearance(colours, Desktop::xfce, &theme);
    AppearanceScheduleController controller(fakes.ports(appearance), background);
    controller.start();
    fakes.settle(background);
    EXPECT_EQ(theme.current, "Greybird");
    EXPECT_FALSE(colours.dark);
    // A theme with no dark version: the schedule says so and does not try again and again.
    theme.current = "Menta";
    fakes.clock.set(ScheduleFakes::utc(2026, 6, 2, 20, 0));
    fakes.clockWatcher.clockChanged.emit();
    fakes.settle(background);
    EXPECT_EQ(controller.reach(), Reach::noThemeVariant);
    EXPECT_TRUE(colours.dark);
    const auto writes = theme.writes.size();
    fakes.sleep.didWake.emit();
    fakes.settle(background);
    EXPECT_EQ(theme.writes.size(), writes);
    EXPECT_EQ(colours.requests.size(), 3u);
}

}  // namespace
