/*
 * Tests how tools judge their permission uses. FakePermissions serves as both the permission probe
 * and the automation query: it answers from its fields and records each automation query with its
 * ask flag. InstalledPermissions hands it to a tool through PermissionServices. The cases cover
 * when a tool needs attention, the order and stopping point of automation queries, what happens
 * with no probes installed, where a Bluetooth settings page is found through XDG_DATA_DIRS, and
 * exact parsing of category names.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <map>

#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Testing/FakeTool.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {

// Answers permission questions from a table and counts the automation queries.
struct FakePermissions : PermissionProbe, Automation {
    bool accessibility = false;
    bool bluetooth = false;
    std::map<std::string, std::int32_t> automation;
    // Each entry is the id followed by " ask" or " quiet", so a test can check both the order of
    // queries and whether each one asked.
    std::vector<std::string> asked;

    bool isAccessibilityTrusted() const override { return accessibility; }
    bool isBluetoothAllowed() const override { return bluetooth; }
    std::int32_t status(const std::string& id, bool ask) override {
        asked.push_back(id + (ask ? " ask" : " quiet"));
        auto it = automation.find(id);
        // Ids missing from the table answer -600, the same value FinderAutomation::status gives
        // when no probes are installed.
        return it == automation.end() ? -600 : it->second;
    }
};

struct InstalledPermissions {
    FakePermissions fake;
    // Both pointers name the one fake, which serves as probe and as automation. fake is declared
    // first, so it is built before services takes its address.
    PermissionServices services{&fake, &fake};
};

using P = ToolPermission;

struct AttentionCase {
    const char* name;
    std::vector<PermissionUse> uses;
    std::int32_t finderStatus;
    bool accessibility;
    bool expected;
};

class NeedsAttention : public ::testing::TestWithParam<AttentionCase> {};

TEST_P(NeedsAttention, OnlyActiveUsesOfMissingPermissionsCount) {
    const auto& c = GetParam();
    InstalledPermissions permissions;
    permissions.fake.accessibility = c.accessibility;
    // Only the Finder entry is filled in; any other id would answer -600.
    permissions.fake.automation["com.apple.finder"] = c.finderStatus;
    FakeTool tool("newFile", ToolCategory::finder, permissions.services);
    tool.uses = c.uses;
    EXPECT_EQ(tool.needsAttention(), c.expected);
}

// A use counts only when its active flag is true. Any Finder status other than 0 needs attention.
// Bluetooth needs attention here because the fake's bluetooth answer stays false.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeedsAttention,
    ::testing::Values(AttentionCase{"no uses", {}, -1743, false, false},
                      AttentionCase{"inactive use of a missing permission", {{P::accessibility, "x", false}}, 0, false, false},
                      AttentionCase{"active use of a missing permission", {{P::accessibility, "x", true}}, 0, false, true},
                      AttentionCase{"automation refused", {{P::finderAutomation, "x", true}}, -1743, true, true},
                      AttentionCase{"automation target not running", {{P::finderAutomation, "x", true}}, -600, true, true},
                      AttentionCase{"automation granted", {{P::finderAutomation, "x", true}}, 0, true, false},
                      AttentionCase{"bluetooth without probe answer", {{P::bluetooth, "x", true}}, 0, true, true}),
    caseName);

TEST(ToolPermission, TwoUsesOfOnePermissionAreAskedInOrderAndStopAtTheFirstMissing) {
    InstalledPermissions permissions;
    permissions.fake.automation["com.apple.finder"] = -1744;
    FakeTool tool("newFile", ToolCategory::finder, permissions.services);
    tool.uses = {{P::accessibility, "a", false}, {P::finderAutomation, "b", true}, {P::finderAutomation, "c", true}};
    EXPECT_TRUE(tool.needsAttention());
    // Only one query is recorded. The accessibility use is inactive and is never an automation
    // query, and once "b" finds Finder automation missing, "c" is not asked. The query is quiet,
    // not asking.
    EXPECT_EQ(permissions.fake.asked, (std::vector<std::string>{"com.apple.finder quiet"}));
}

TEST(ToolPermission, WithoutProbesNothingIsGrantedAndAutomationIsNotFound) {
    const PermissionServices none;
    // A default PermissionServices has no probes, so every permission reads as not granted.
    for (auto p : ToolPermissions::allCases) EXPECT_FALSE(ToolPermissions::isGranted(p, none));
    EXPECT_EQ(FinderAutomation::status(none, true), -600);
    InstalledPermissions permissions;
    // With probes installed but an empty id, status still answers -600, and the check below shows
    // the fake was never queried.
    EXPECT_EQ(FinderAutomation::status(permissions.services, "", false), -600);
    EXPECT_TRUE(permissions.fake.asked.empty());
}

TEST(ToolPermission, OnlyBluetoothHasASettingsPageAndOnlyWhereOneIsInstalled) {
    EXPECT_EQ(ToolPermissions::title(P::systemEventsAutomation), "Desktop settings");
    TempDir dirs;
    // Only the absolute entry of XDG_DATA_DIRS is searched; the relative one is ignored. Before
    // any entry file exists, no page is found.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", dirs.path().string() + ":relative/ignored");
    EXPECT_EQ(ToolPermissions::settingsDesktopEntry(P::bluetooth), std::nullopt);
    std::filesystem::create_directories(dirs / "applications");
    std::ofstream(dirs / "applications" / "blueman-manager.desktop") << "[Desktop Entry]\n";
    std::ofstream(dirs / "applications" / "kcm_bluetooth.desktop") << "[Desktop Entry]\n";
    EXPECT_EQ(ToolPermissions::settingsDesktopEntry(P::bluetooth), (dirs / "applications" / "kcm_bluetooth.desktop").string())
        << "the desktop's own page before a stand-alone manager";
    for (auto p : {P::accessibility, P::finderAutomation, P::systemEventsAutomation})
        EXPECT_EQ(ToolPermissions::settingsDesktopEntry(p), std::nullopt);
}

TEST(ToolCategory, OnlyExactRawValuesMakeACategory) {
    EXPECT_EQ(ToolCategories::fromRawValue("files"), ToolCategory::files);
    // Matching is exact and case-sensitive: capitals, a trailing space and empty text all give
    // nullopt.
    for (const char* raw : {"Finder", "", "system ", "FILES"}) EXPECT_EQ(ToolCategories::fromRawValue(raw), std::nullopt) << raw;
}

}  // namespace
