#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "WindowSnapTool/Core/RestoreMemory.h"
#include "WindowSnapTool/Core/SnapLayout.h"

namespace {

using A = SnapAction;
const Rect one{0, 0, 1441, 875};
const Rect screenA{0, 0, 1440, 875};
const Rect screenB{1440, 0, 1920, 1055};
const Rect screenC{2400, 0, 1200, 800};  // midX 3000, to the right of B (midX 2400) and A (720)
const Rect stacked{0, 875, 1440, 900};   // above A: same midX

struct TargetCase {
    const char* name;
    A action;
    Rect window;
    std::vector<Rect> screens;
    std::optional<Rect> saved;
    std::optional<Rect> expected;
};

class SnapTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SnapTarget, GivesTheFrameTheWindowIsToTake) {
    const auto& c = GetParam();
    EXPECT_EQ(SnapLayout::target(c.action, c.window, c.screens, c.saved), c.expected);
}

const Rect someWindow{100, 100, 500, 400};
const Rect savedFrame{3000, 50, 300, 200};  // on no screen at all

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapTarget,
    ::testing::Values(
        // No screen: nothing to do, whatever the action and memory.
        TargetCase{"noScreenLeft", A::left, someWindow, {}, savedFrame, std::nullopt},
        TargetCase{"noScreenRight", A::right, someWindow, {}, savedFrame, std::nullopt},
        TargetCase{"noScreenMaximize", A::maximize, someWindow, {}, savedFrame, std::nullopt},
        TargetCase{"noScreenRestore", A::restore, someWindow, {}, savedFrame, std::nullopt},
        // One odd-width screen: the middle column belongs to neither half.
        TargetCase{"leftHalf", A::left, someWindow, {one}, {}, Rect{0, 0, 720, 875}},
        TargetCase{"rightHalf", A::right, someWindow, {one}, {}, Rect{721, 0, 720, 875}},
        TargetCase{"maximizeIgnoresMemory", A::maximize, someWindow, {one}, savedFrame, one},
        TargetCase{"restoreGivesTheSavedFrameVerbatim", A::restore, someWindow, {one}, savedFrame, savedFrame},
        TargetCase{"restoreWithoutMemory", A::restore, someWindow, {one}, {}, std::nullopt},
        // Already on the leftmost screen's left half: the same half again.
        TargetCase{"leftAgainOnLeftmost", A::left, Rect{0, 0, 720, 875}, {screenA, screenB}, {}, Rect{0, 0, 720, 875}},
        // Walking right across A and B, and stopping at the last screen.
        TargetCase{"rightOnToB", A::right, Rect{720, 0, 720, 875}, {screenA, screenB}, {}, Rect{1440, 0, 960, 1055}},
        TargetCase{"rightOnB", A::right, Rect{1440, 0, 960, 1055}, {screenA, screenB}, {}, Rect{2400, 0, 960, 1055}},
        TargetCase{"rightStaysOnRightmost", A::right, Rect{2400, 0, 960, 1055}, {screenA, screenB}, {}, Rect{2400, 0, 960, 1055}},
        TargetCase{"leftFromBToA", A::left, Rect{1440, 0, 960, 1055}, {screenA, screenB}, {}, Rect{720, 0, 720, 875}},
        // List order C, A, B: the nearest screen on the left is B, not the earlier A.
        TargetCase{
            "leftPicksNearest", A::left, Rect{2400, 0, 600, 800}, {screenC, screenA, screenB}, {}, Rect{2400, 0, 960, 1055}},
        // A screen straight above has the same midX and is never the next one.
        TargetCase{"stackedIsNoNeighbour", A::left, Rect{0, 0, 720, 875}, {screenA, stacked}, {}, Rect{0, 0, 720, 875}},
        // A window on no screen is laid out on the first one.
        TargetCase{"outsideGoesToFirst", A::maximize, Rect{-5000, -5000, 100, 100}, {screenB, screenA}, {}, screenB}),
    caseName);

TEST(SnapLayoutScreen, LargestOverlapWinsAndTiesKeepTheEarlierScreen) {
    // Straddles A and B with 40 and 60 points.
    EXPECT_EQ(SnapLayout::screen(Rect{1400, 100, 100, 100}, {screenA, screenB}), screenB);
    // Equal overlap on both: the earlier one.
    EXPECT_EQ(SnapLayout::screen(Rect{1390, 100, 100, 100}, {screenA, screenB}), screenA);
    EXPECT_EQ(SnapLayout::screen(Rect{1390, 100, 100, 100}, {screenB, screenA}), screenB);
    // Touching an edge is no overlap: the first screen of the list.
    EXPECT_EQ(SnapLayout::screen(Rect{1440, 875, 100, 100}, {screenA, Rect{0, 2000, 10, 10}}), screenA);
    EXPECT_EQ(SnapLayout::screen(Rect{1, 1, 1, 1}, {}), std::nullopt);
}

struct SitsCase {
    Rect window;
    bool sits;
};

TEST(SnapLayoutHalf, SitsOnItWithinTenPointsOfLeftTopAndWidth) {
    const Rect half = SnapLayout::leftHalf(one);
    for (const auto& c : {SitsCase{{4, 10, 726, 868}, true},    // 4, 3 and 6 off
                          SitsCase{{10, 0, 730, 875}, true},    // exactly 10 off counts
                          SitsCase{{4, 2, 726, 860}, false},    // top edge 13 below
                          SitsCase{{11, 0, 720, 875}, false},   // left edge 11 off
                          SitsCase{{0, 0, 731, 875}, false},    // 11 wider
                          SitsCase{{0, 500, 720, 375}, true}})  // height and bottom do not count
        EXPECT_EQ(SnapLayout::sitsOn(c.window, half), c.sits)
            << c.window.x << "," << c.window.y << "," << c.window.width << "," << c.window.height;
}

TEST(SnapLayoutConversion, IsItsOwnInverseForTheSameHeight) {
    const Rect ax{100, 50, 400, 300};
    const Rect screen = SnapLayout::toScreen(ax, 900);
    EXPECT_EQ(screen, (Rect{100, 550, 400, 300}));
    EXPECT_EQ(SnapLayout::toWindowSystem(screen, 900), ax);
}

TEST(RestoreMemoryTest, KeepsTheFirstFrameUntilForgotten) {
    RestoreMemory<int> memory;
    memory.remember(1, Rect{1, 2, 3, 4});
    memory.remember(1, Rect{9, 9, 9, 9});
    EXPECT_EQ(memory.frame(1), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(memory.frame(2), std::nullopt);
    memory.forget(1);
    EXPECT_EQ(memory.frame(1), std::nullopt);
}

}  // namespace
