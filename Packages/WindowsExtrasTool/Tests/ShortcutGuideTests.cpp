/*
 * Checks the shortcut guide's table and its filter. Parameterized cases turn each query into the
 * 1-based numbers of the rows it keeps, in table order. Other tests cover Unicode matching on a
 * one-row table, the table's shape and grouping, and translated rows and search after switching
 * the language.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PellomarCore/Core/Bundle.h"
#include "WindowsExtrasTool/Core/ShortcutPair.h"

namespace {

// Row numbers (from 1) of the pairs that a query keeps.
std::vector<int> rowsMatching(const std::string& query) {
    const auto all = ShortcutPair::all();
    std::vector<int> numbers;
    // A kept pair equal to several rows would add each of their numbers. The table's actions are
    // distinct, so each kept pair should give one number.
    for (const auto& p : ShortcutPair::filter(all, query)) {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == p) numbers.push_back(static_cast<int>(i) + 1);
    }
    return numbers;
}

// The numbers 1 to 50, one per row of the table that GuideTable checks. A blank query keeps all of
// them.
std::vector<int> everyRow() {
    std::vector<int> v;
    for (int i = 1; i <= 50; ++i) v.push_back(i);
    return v;
}

struct QueryCase {
    const char* query;
    std::vector<int> rows;
};

class GuideFilter : public ::testing::TestWithParam<QueryCase> {};

TEST_P(GuideFilter, KeepsTheMatchingRowsInTableOrder) {
    // The message names the query, so a failing parameter can be told apart from the others.
    EXPECT_EQ(rowsMatching(GetParam().query), GetParam().rows) << "query: \"" << GetParam().query << "\"";
}

// Surrounding spaces and tabs are trimmed, so "  copy\t" acts as "copy". A line break and inner
// spaces are kept: "ctrl shift" matches no "Ctrl+Shift".
INSTANTIATE_TEST_SUITE_P(Queries, GuideFilter,
                         ::testing::Values(QueryCase{"", everyRow()}, QueryCase{" \t ", everyRow()}, QueryCase{"copy", {1}},
                                           QueryCase{"COPY", {1}}, QueryCase{"  copy\t", {1}},
                                           QueryCase{"delete", {16, 17, 38, 39}},        // not "Ctrl+Alt+Del"
                                           QueryCase{"SUPER+space", {50}},               // the Linux column, case ignored
                                           QueryCase{"win+shift+s", {33, 35}},           // rows sharing their Windows keys
                                           QueryCase{"ctrl+shift", {4, 6, 29, 41, 49}},  // inner characters count
                                           QueryCase{"ctrl shift", {}},                  // and so do inner spaces
                                           QueryCase{"copy\n", {}},                      // a line break is not trimmed
                                           QueryCase{"zzz", {}},
                                           QueryCase{"—", {24, 36, 48}}));  // the notes where no key does it

TEST(GuideFilterUnicode, ComparesCanonicallyEquivalentTextsAndFoldsFullCase) {
    // The table has a single row, so results do not depend on the real table or its translations.
    const std::vector<ShortcutPair> pairs{{ShortcutGroup::editing,
                                           "Caf\xC3\xA9 stra\xC3\x9F"
                                           "e",
                                           "Ctrl+\xC3\x89", "x"}};
    // "e" followed by U+0301 COMBINING ACUTE ACCENT is "é" composed.
    EXPECT_EQ(ShortcutPair::filter(pairs, "CAFE\xCC\x81").size(), 1u);
    // Full case folding: "ß" matches "SS".
    EXPECT_EQ(ShortcutPair::filter(pairs, "STRASSE").size(), 1u);
    // The capital "É" in the keys folds to the query's "é".
    EXPECT_EQ(ShortcutPair::filter(pairs, "ctrl+\xC3\xA9").size(), 1u);
    // The trailing space is trimmed, leaving "cafe". That does not match "Café", so accents are
    // not ignored.
    EXPECT_EQ(ShortcutPair::filter(pairs, "cafe ").size(), 0u);
}

TEST(GuideTable, HoldsFiftyRowsInSixGroupsWithDistinctActions) {
    const auto all = ShortcutPair::all();
    ASSERT_EQ(all.size(), 50u);
    std::map<ShortcutGroup, int> counts;
    std::set<std::string> actions;
    ShortcutGroup previous = ShortcutGroup::editing;
    for (const auto& p : all) {
        ++counts[p.group];
        actions.insert(p.action);
        EXPECT_GE(static_cast<int>(p.group), static_cast<int>(previous)) << p.action << " is out of its group";
        previous = p.group;
    }
    EXPECT_EQ(actions.size(), 50u);
    // Row counts per group, in the order of ShortcutGroups::allCases, 50 in all.
    const std::vector<int> expected{10, 8, 13, 4, 10, 5};
    for (std::size_t i = 0; i < ShortcutGroups::allCases.size(); ++i) EXPECT_EQ(counts[ShortcutGroups::allCases[i]], expected[i]);
    // Row 49's entry in the Linux column.
    EXPECT_EQ(all[48].desktop, "Super, then System Monitor");
    EXPECT_EQ(ShortcutGroups::title(ShortcutGroup::finder), "Files and File Explorer");
}

TEST(GuideTranslated, RowsAndSearchFollowTheLanguage) {
    Localization::setLanguage("fr");
    const auto all = ShortcutPair::all();
    // Accented capitals fold like any other letter.
    const auto hits = ShortcutPair::filter(all, "ÉCRAN");
    // The language is reset before any check. The rows and hits already taken keep the French
    // text.
    Localization::setLanguage("");
    EXPECT_EQ(all[0].action, "Copier");
    EXPECT_EQ(all[0].desktop, "Ctrl+C");
    EXPECT_EQ(all[48].desktop, "Super, puis Moniteur système");
    std::vector<std::string> actions;
    for (const auto& p : hits) actions.push_back(p.action);
    // The hits keep the table's order.
    EXPECT_EQ(actions, (std::vector<std::string>{"Plein écran", "Écran entier", "Partie de l’écran", "Verrouiller l’écran"}));
}

}  // namespace
