/*
 * Exercises ToolRegistry through a RegistryFixture, which builds a registry of fake tools over a
 * Defaults store (f.store). A test may seed that store before the registry reads it. The tests
 * cover how stored enablement, tab order, hidden tabs and the selected tab are read and written
 * back under the tool. and panel. keys. They cover how enabling differs before and after
 * startEnabled, how tool indicators combine and are announced, and how icon drops and permission
 * uses are gathered from enabled tools only.
 */
#include <gtest/gtest.h>

#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/RegistryFixture.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {

using RegistryFixture = ::RegistryFixture<>;

using C = ToolCategory;

// With nothing stored, all ten tools are enabled, the tabs run finder, files, system, nothing is
// hidden, and no selection key is written.
TEST(ToolRegistry, FreshStoreEnablesEverythingInCanonicalTabOrder) {
    RegistryFixture f;
    EXPECT_EQ(f.registry->enabledTools().size(), 10u);
    EXPECT_EQ(f.registry->categoryOrder(), (std::vector<C>{C::finder, C::files, C::system}));
    for (auto c : ToolCategories::allCases) EXPECT_FALSE(f.registry->isHidden(c));
    EXPECT_EQ(f.registry->selectedCategory(), std::nullopt);
    EXPECT_FALSE(f.store.contains("panel.selectedCategory"));
}

struct EnabledCase {
    const char* name;
    std::optional<DefaultsValue> stored;
    bool expected;
};

class StoredEnablement : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(StoredEnablement, OnlyABooleanFalseDisables) {
    const auto& c = GetParam();
    // The seed runs on the store first, so the stored value, or its absence, is what the registry
    // starts from.
    RegistryFixture f([&](Defaults& d) {
        if (c.stored) d.set("tool.shelf.enabled", *c.stored);
    });
    EXPECT_EQ(f.registry->isEnabled("shelf"), c.expected);
    // The static overload reads the store directly and must agree with the registry instance.
    EXPECT_EQ(ToolRegistry::isEnabled("shelf", f.store), c.expected);
}

// Only a stored boolean false disables. The text "false", a list and integer zero are all read as
// enabled.
INSTANTIATE_TEST_SUITE_P(Cases, StoredEnablement,
                         ::testing::Values(EnabledCase{"absent", std::nullopt, true},
                                           EnabledCase{"text", DefaultsValue("false"), true},
                                           EnabledCase{"list", DefaultsValue::textList({"x"}), true},
                                           EnabledCase{"integer zero", DefaultsValue(0), true},
                                           EnabledCase{"false", DefaultsValue(false), false},
                                           EnabledCase{"true", DefaultsValue(true), true}),
                         caseName);

TEST(ToolRegistry, EnablingAnEnabledToolOrAnUnknownIdDoesNothing) {
    RegistryFixture f;
    std::vector<std::string> lines;
    Log::setSink([&](const LogRecord& r) { lines.push_back(r.message); });
    f.registry->startEnabled();
    // After launch, enabling an already enabled tool neither starts it again nor writes a key. An
    // unknown id is ignored without logging, and it does not become enabled.
    f.registry->setEnabled(true, "shelf");
    f.registry->setEnabled(false, "noSuchTool");
    Log::setSink({});
    EXPECT_FALSE(f.store.contains("tool.shelf.enabled"));
    EXPECT_FALSE(f.store.contains("tool.noSuchTool.enabled"));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(f.fakes["shelf"]->starts, 1);
    EXPECT_FALSE(f.registry->isEnabled("noSuchTool"));
}

TEST(ToolRegistry, BeforeLaunchChoicesAreOnlyRecorded) {
    RegistryFixture f;
    std::vector<std::string> lines;
    Log::setSink([&](const LogRecord& r) { lines.push_back(r.category + ": " + r.message); });
    // Before startEnabled, setEnabled only writes the key and logs under Tools; no tool is started
    // or stopped.
    f.registry->setEnabled(false, "shelf");
    f.registry->setEnabled(true, "shelf");
    Log::setSink({});
    EXPECT_TRUE(f.fakes["shelf"]->log.empty());
    // The later call wins, and the key stays written as true even though that matches what an
    // absent key means.
    EXPECT_EQ(f.store.boolean("tool.shelf.enabled"), true);
    EXPECT_EQ(lines, (std::vector<std::string>{"Tools: Tool shelf disabled", "Tools: Tool shelf enabled"}));

    f.registry->startEnabled();
    // After launch, each change acts at once, so the tool's log shows the first start, then a stop
    // and a second start.
    f.registry->setEnabled(false, "shelf");
    f.registry->setEnabled(true, "shelf");
    EXPECT_EQ(f.fakes["shelf"]->log, (std::vector<std::string>{"start", "stop", "start"}));
    EXPECT_TRUE(f.registry->isRunning("shelf"));
}

TEST(ToolRegistry, ADisabledToolIsConstructedButNeverStarted) {
    // The disabled tool is still built and present in fakes, so its start count can be read as
    // zero.
    RegistryFixture f([](Defaults& d) { d.set("tool.keepAwake.enabled", false); });
    f.registry->startEnabled();
    EXPECT_EQ(f.fakes["keepAwake"]->starts, 0);
    EXPECT_EQ(f.fakes["shelf"]->starts, 1);
}

TEST(ToolRegistry, StopAllStopsEachRunningToolOnce) {
    RegistryFixture f([](Defaults& d) { d.set("tool.windowSnap.enabled", false); });
    f.registry->startEnabled();
    // The second stopAll stops nothing again. The disabled tool never started, so it is never
    // stopped. The registry still counts as launched afterwards.
    f.registry->stopAll();
    f.registry->stopAll();
    for (const auto& [id, tool] : f.fakes) {
        EXPECT_EQ(tool->stops, id == "windowSnap" ? 0 : 1) << id;
    }
    EXPECT_TRUE(f.registry->isLaunched());
}

struct OrderCase {
    std::vector<std::string> stored;
    std::vector<C> expected;
};

class StoredOrder : public ::testing::TestWithParam<OrderCase> {};

// Unknown texts are dropped, matching is exact ("Files" is dropped), repeats keep only the first,
// and categories not listed follow in canonical order.
TEST_P(StoredOrder, UnknownTextsDropAndMissingCategoriesAppend) {
    RegistryFixture f([&](Defaults& d) { d.set("panel.categoryOrder", DefaultsValue::textList(GetParam().stored)); });
    EXPECT_EQ(f.registry->categoryOrder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredOrder,
                         ::testing::Values(OrderCase{{"system"}, {C::system, C::finder, C::files}},
                                           OrderCase{{"system", "nonsense", "finder"}, {C::system, C::finder, C::files}},
                                           OrderCase{{"Files", "files"}, {C::files, C::finder, C::system}},
                                           OrderCase{{"system", "system"}, {C::system, C::finder, C::files}},
                                           OrderCase{{}, {C::finder, C::files, C::system}}));

TEST(ToolRegistry, AStoredOrderOfTheWrongTypeReadsAsCanonical) {
    // A single text instead of a list is ignored whole, not read as a one-item order.
    RegistryFixture f([](Defaults& d) { d.set("panel.categoryOrder", DefaultsValue("system")); });
    EXPECT_EQ(f.registry->categoryOrder(), (std::vector<C>{C::finder, C::files, C::system}));
}

struct MoveCase {
    C category;
    int offset;
    std::vector<std::string> expected;
};

class MoveTab : public ::testing::TestWithParam<MoveCase> {};

// Offsets past either end clamp: finder moved by 5 ends last, and system moved by -9 ends first.
// Moves that change nothing, such as finder by -1 or files by 0, still write the order.
TEST_P(MoveTab, ClampsToTheEndsAndAlwaysWrites) {
    RegistryFixture f;
    f.registry->move(GetParam().category, GetParam().offset);
    EXPECT_EQ(f.storedList("panel.categoryOrder"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveTab,
                         ::testing::Values(MoveCase{C::finder, -1, {"finder", "files", "system"}},
                                           MoveCase{C::finder, 5, {"files", "system", "finder"}},
                                           MoveCase{C::system, -1, {"finder", "system", "files"}},
                                           MoveCase{C::system, -9, {"system", "finder", "files"}},
                                           MoveCase{C::files, 0, {"finder", "files", "system"}}));

TEST(ToolRegistry, HiddenTabsAreWrittenSortedEveryTime) {
    RegistryFixture f;
    f.registry->setHidden(true, C::system);
    f.registry->setHidden(true, C::files);
    // The list is written in sorted order after every change, not in the order the tabs were
    // hidden.
    EXPECT_EQ(f.storedList("panel.hiddenCategories"), (std::vector<std::string>{"files", "system"}));
    f.registry->setHidden(false, C::files);
    EXPECT_EQ(f.storedList("panel.hiddenCategories"), (std::vector<std::string>{"system"}));
    f.registry->setHidden(false, C::system);
    EXPECT_EQ(f.storedList("panel.hiddenCategories"), (std::vector<std::string>{}));
    EXPECT_TRUE(f.registry->panelCategories().size() == 3);
}

TEST(ToolRegistry, HiddenAndSelectedAreReadBackAndBadSelectionIsRemoved) {
    // The bad entry in the hidden list is skipped while files is kept. The bad selection is
    // dropped and also removed from the store as the registry loads.
    RegistryFixture f([](Defaults& d) {
        d.set("panel.hiddenCategories", DefaultsValue::textList({"files", "bogus"}));
        d.set("panel.selectedCategory", DefaultsValue("bogus"));
    });
    EXPECT_TRUE(f.registry->isHidden(C::files));
    EXPECT_FALSE(f.registry->isHidden(C::finder));
    EXPECT_EQ(f.registry->selectedCategory(), std::nullopt);
    EXPECT_FALSE(f.store.contains("panel.selectedCategory"));

    RegistryFixture g([](Defaults& d) { d.set("panel.selectedCategory", DefaultsValue("system")); });
    EXPECT_EQ(g.registry->selectedCategory(), C::system);
}

TEST(ToolRegistry, PanelCategoriesFollowEnabledToolsAndTheSelectionComesBack) {
    RegistryFixture f([](Defaults& d) { d.set("panel.categoryOrder", DefaultsValue::textList({"files", "system", "finder"})); });
    f.enableOnly({"keepAwake", "windowSnap"});
    // With only keepAwake and windowSnap enabled, only the system tab has tools, so it is the only
    // panel category.
    EXPECT_EQ(f.registry->panelCategories(), (std::vector<C>{C::system}));

    f.registry->setSelectedCategory(C::files);
    // The stored selection stays files while files has no enabled tool. The visible one falls back
    // to system, the only panel tab, and returns to files once shelf is enabled.
    EXPECT_EQ(f.registry->visibleSelectedCategory(), C::system);
    EXPECT_EQ(f.registry->selectedCategory(), C::files);
    f.registry->setEnabled(true, "shelf");
    EXPECT_EQ(f.registry->visibleSelectedCategory(), C::files);

    f.enableOnly({});
    EXPECT_TRUE(f.registry->panelCategories().empty());
    // With no tool enabled there are no panel tabs, so there is no visible selection either.
    EXPECT_EQ(f.registry->visibleSelectedCategory(), std::nullopt);
}

TEST(ToolRegistry, SelectionIsStoredOnEveryAssignmentAndNoneRemovesIt) {
    RegistryFixture f;
    f.registry->setSelectedCategory(C::files);
    EXPECT_EQ(f.store.text("panel.selectedCategory"), "files");
    f.store.remove("panel.selectedCategory");
    f.registry->setSelectedCategory(C::files);  // unchanged value, written again
    EXPECT_EQ(f.store.text("panel.selectedCategory"), "files");
    // Assigning nullopt removes the key rather than writing an empty value.
    f.registry->setSelectedCategory(std::nullopt);
    EXPECT_FALSE(f.store.contains("panel.selectedCategory"));
}

struct IndicatorCase {
    MenuBarIndicator keepAwake;
    MenuBarIndicator shelf;
    MenuBarIndicator expected;
};

class CombinedIndicator : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(CombinedIndicator, FillAndDotCombine) {
    RegistryFixture f;
    f.fakes["keepAwake"]->indicator = GetParam().keepAwake;
    f.fakes["shelf"]->indicator = GetParam().shelf;
    // Fill and dot combine like flags: filled with dot gives filledWithDot, either one alone stays
    // as it is, and two dots stay dot.
    EXPECT_EQ(f.registry->menuBarIndicator(), GetParam().expected);
}

using I = MenuBarIndicator;
INSTANTIATE_TEST_SUITE_P(Cases, CombinedIndicator,
                         ::testing::Values(IndicatorCase{I::none, I::none, I::none},
                                           IndicatorCase{I::filled, I::dot, I::filledWithDot},
                                           IndicatorCase{I::filled, I::none, I::filled}, IndicatorCase{I::none, I::dot, I::dot},
                                           IndicatorCase{I::filledWithDot, I::none, I::filledWithDot},
                                           IndicatorCase{I::dot, I::dot, I::dot}));

TEST(ToolRegistry, IndicatorChangesAreAnnouncedWithoutAnyCallFromTheShell) {
    RegistryFixture f;
    std::vector<MenuBarIndicator> seen;
    // The connection is kept in sub for the rest of the test, and seen records each combined value
    // as it is announced.
    auto sub = f.registry->menuBarIndicatorChanged.connect([&](MenuBarIndicator i) { seen.push_back(i); });
    f.fakes["keepAwake"]->setIndicator(I::filled);
    f.fakes["shelf"]->setIndicator(I::dot);
    f.fakes["shelf"]->setIndicator(I::dot);  // no change, no announcement
    // Disabling a tool drops its part of the combined indicator. The fill goes first, leaving dot,
    // and then nothing is left.
    f.registry->setEnabled(false, "keepAwake");
    f.registry->setEnabled(false, "shelf");
    EXPECT_EQ(seen, (std::vector<I>{I::filled, I::filledWithDot, I::dot, I::none}));
}

TEST(ToolRegistry, DropsGoToEnabledToolsInListOrderUntilOneTakesIt) {
    RegistryFixture f;
    f.fakes["shelf"]->takesDrops = true;
    f.fakes["lockWhenAway"]->takesDrops = true;
    DropPayload payload{{"/tmp/a.txt"}, {}, {}};
    // Enabled tools are offered the drop in list order. newFile declines, shelf takes it, so
    // lockWhenAway after it is never offered it.
    EXPECT_TRUE(f.registry->handleIconDrop(payload));
    EXPECT_EQ(f.fakes["newFile"]->dropsOffered, 1);
    EXPECT_EQ(f.fakes["shelf"]->lastDrop.filePaths, payload.filePaths);
    EXPECT_EQ(f.fakes["lockWhenAway"]->dropsOffered, 0);

    f.registry->setEnabled(false, "shelf");
    f.fakes["lockWhenAway"]->takesDrops = false;
    // Disabled, shelf is not offered the drop again, so its count stays at 1. No other tool takes
    // it, so the drop is refused.
    EXPECT_FALSE(f.registry->handleIconDrop(payload));
    EXPECT_EQ(f.fakes["shelf"]->dropsOffered, 1);

    f.enableOnly({});
    EXPECT_FALSE(f.registry->handleIconDrop(payload));
}

TEST(ToolRegistry, PermissionUsesJoinEnabledToolsKeepingRepeats) {
    RegistryFixture f;
    f.fakes["newFile"]->uses = {{ToolPermission::accessibility, "a", true}, {ToolPermission::accessibility, "b", false}};
    f.fakes["windowSnap"]->uses = {{ToolPermission::accessibility, "c", true}};
    // Both accessibility uses of newFile are kept even though they name the same permission,
    // giving three uses in all.
    EXPECT_EQ(f.registry->permissionUses().size(), 3u);
    f.registry->setEnabled(false, "newFile");
    ASSERT_EQ(f.registry->permissionUses().size(), 1u);
    EXPECT_EQ(f.registry->permissionUses()[0].purpose, "c");
}

}  // namespace
