#include <gtest/gtest.h>

#include <vector>

#include "WindowSnapTool/Core/WorkAreas.h"

namespace {

using WorkAreas::Box;
using WorkAreas::Strut;

const Box left{0, 0, 1280, 800};
const Box right{1280, 0, 1920, 1080};  // taller than the left one: the root is 3200 x 1080

TEST(WorkAreas, MonitorAreasGiveEachMonitorItsLargestPart) {
    // One area per monitor, given in the other order; a sliver of the second
    // area reaching into the first monitor loses to the first area.
    const std::vector<std::uint32_t> areas{1280, 30, 1920, 1050, 0, 24, 1290, 776};
    EXPECT_EQ(WorkAreas::fromMonitorAreas({left, right}, areas), (std::vector<Box>{{0, 24, 1280, 776}, {1280, 30, 1920, 1050}}));
    // A monitor no area touches stays whole.
    EXPECT_EQ(WorkAreas::fromMonitorAreas({left, right}, {0, 24, 1280, 776}), (std::vector<Box>{{0, 24, 1280, 776}, right}));
    for (const auto& broken : {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{0, 24, 1280}}) {
        EXPECT_EQ(WorkAreas::fromMonitorAreas({left}, broken), std::nullopt) << broken.size();
    }
}

TEST(WorkAreas, StrutsComeFromThePartialOrThePlainForm) {
    const std::vector<std::uint32_t> partial{0, 0, 24, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
    EXPECT_EQ(WorkAreas::strut(partial, {}, 3200, 1080), (Strut{0, 0, 24, 0, 0, 0, 0, 0, 0, 1279, 0, 0}));
    EXPECT_EQ(WorkAreas::strut({1, 2}, {10, 0, 0, 30}, 3200, 1080), (Strut{10, 0, 0, 30, 0, 1080, 0, 1080, 0, 3200, 0, 3200}))
        << "the plain form reaches along the whole edge";
    EXPECT_EQ(WorkAreas::strut({}, {1, 2, 3}, 3200, 1080), std::nullopt);
}

struct StrutCase {
    const char* what;
    std::vector<Strut> struts;
    std::vector<Box> expected;
};

class StrutAreas : public ::testing::TestWithParam<StrutCase> {};

TEST_P(StrutAreas, TakeWhatPanelsReserveFromTheMonitorsTheyTouch) {
    EXPECT_EQ(WorkAreas::lessStruts({left, right}, GetParam().struts, 3200, 1080), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrutAreas,
    ::testing::Values(StrutCase{"no panels", {}, {left, right}},
                      StrutCase{"a top panel over the left monitor only",
                                {{0, 0, 24, 0, 0, 0, 0, 0, 0, 1279, 0, 0}},
                                {{0, 24, 1280, 776}, right}},
                      StrutCase{"a bottom panel along the taller monitor: measured from the root's bottom edge",
                                {{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1280, 3199}},
                                {left, {1280, 0, 1920, 1040}}},
                      StrutCase{"a left dock and a right dock",
                                {{48, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}, {0, 64, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0}},
                                {{48, 0, 1232, 800}, {1280, 0, 1856, 1080}}},
                      StrutCase{"a strut covering a whole monitor leaves it whole",
                                {{1280, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}},
                                {left, right}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The monitors less the struts and less what the desktop-wide work area keeps beyond them.
std::vector<Box> lessReserved(const std::vector<Box>& monitors, std::vector<Strut> struts, const Box& workArea, int rootWidth,
                              int rootHeight) {
    if (auto extra = WorkAreas::beyondStruts(struts, workArea, rootWidth, rootHeight)) struts.push_back(*extra);
    return WorkAreas::lessStruts(monitors, struts, rootWidth, rootHeight);
}

TEST(WorkAreas, AStripTheWorkAreaKeepsBeyondTheStrutsIsTakenAlongItsEdge) {
    const Strut trayTopRight{0, 0, 24, 0, 0, 0, 0, 0, 1278, 1279, 0, 0};
    const Box screen{0, 0, 1280, 800};
    // A taskbar the window manager draws itself, along the bottom, with no strut of its own.
    EXPECT_EQ(lessReserved({screen}, {trayTopRight}, {0, 24, 1280, 750}, 1280, 800), (std::vector<Box>{{0, 24, 1280, 750}}));
    EXPECT_EQ(lessReserved({screen}, {}, {0, 0, 1280, 774}, 1280, 800), (std::vector<Box>{{0, 0, 1280, 774}}));
    // Along both monitors' bottom edges: each loses what reaches into it.
    EXPECT_EQ(lessReserved({left, right}, {}, {0, 0, 3200, 1050}, 3200, 1080),
              (std::vector<Box>{{0, 0, 1280, 800}, {1280, 0, 1920, 1050}}));
    // The work area says no more than the struts: a panel over one monitor
    // keeps to that monitor, though the desktop-wide area is cut along the
    // whole edge.
    const Strut topOfRight{0, 0, 30, 0, 0, 0, 0, 0, 1280, 3199, 0, 0};
    EXPECT_EQ(WorkAreas::beyondStruts({topOfRight}, {0, 30, 3200, 1050}, 3200, 1080), std::nullopt);
    EXPECT_EQ(lessReserved({left, right}, {topOfRight}, {0, 30, 3200, 1050}, 3200, 1080),
              (std::vector<Box>{left, {1280, 30, 1920, 1050}}));
    // A work area that lags behind a new panel takes nothing more.
    EXPECT_EQ(WorkAreas::beyondStruts({trayTopRight}, screen, 1280, 800), std::nullopt);
}

TEST(WorkAreas, TheDesktopWideAreaIsReadForTheCurrentDesktop) {
    const std::vector<std::uint32_t> twoDesktops{0, 24, 3200, 1056, 0, 0, 3200, 1040};
    EXPECT_EQ(WorkAreas::withinWorkArea({left, right}, twoDesktops, 0),
              (std::vector<Box>{{0, 24, 1280, 776}, {1280, 24, 1920, 1056}}));
    EXPECT_EQ(WorkAreas::withinWorkArea({left, right}, twoDesktops, 1),
              (std::vector<Box>{{0, 0, 1280, 800}, {1280, 0, 1920, 1040}}));
    EXPECT_EQ(WorkAreas::withinWorkArea({left, right}, twoDesktops, 2), (std::vector<Box>{left, right})) << "a list too short";
    EXPECT_EQ(WorkAreas::withinWorkArea({right}, {0, 0, 1000, 800}, 0), (std::vector<Box>{right})) << "outside the area";
}

}  // namespace
