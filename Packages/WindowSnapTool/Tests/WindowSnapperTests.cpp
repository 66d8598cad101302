#include <gtest/gtest.h>

#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "WindowSnapTool/Core/SnapLayout.h"
#include "WindowSnapTool/Core/WindowSnapper.h"

namespace {

using A = SnapAction;
using Screen = WindowSystem::Screen;

// One screen of 1440 x 900 whose top 25 points belong to a panel. Window frames
// are in window-system coordinates: y down from the top of the first screen.
class Snapper : public ::testing::Test {
protected:
    void SetUp() override {
        windows.screenList = {Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
        windows.frames[1] = start1;
        windows.frames[2] = start2;
        windows.front = 1;
    }
    FakeWindowSystem windows;
    WindowSnapper snapper{windows};
    const Rect start1{200, 100, 600, 400};
    const Rect start2{50, 300, 300, 300};
    const Rect leftHalf{0, 25, 720, 875};  // window-system coordinates of the visible left half
};

TEST_F(Snapper, LeftLeftRestoreReturnsToTheFrameBeforeTheFirstSnap) {
    EXPECT_TRUE(snapper.perform(A::left));
    EXPECT_EQ(windows.frames[1], leftHalf);
    EXPECT_TRUE(snapper.perform(A::left));  // leftmost screen: the same half again
    EXPECT_TRUE(snapper.perform(A::restore));
    EXPECT_EQ(windows.frames[1], start1);
    const auto writes = windows.moves.size();
    EXPECT_TRUE(snapper.perform(A::restore));  // nothing left to restore: true, no write
    EXPECT_EQ(windows.moves.size(), writes);
}

TEST_F(Snapper, MaximizeDoesNotOverwriteTheRememberedFrame) {
    snapper.perform(A::left);
    snapper.perform(A::maximize);
    EXPECT_EQ(windows.frames[1], (Rect{0, 25, 1440, 875}));
    snapper.perform(A::restore);
    EXPECT_EQ(windows.frames[1], start1);
}

TEST_F(Snapper, RestoreOfANeverSnappedWindowIsQuietSuccess) {
    EXPECT_TRUE(snapper.perform(A::restore));
    EXPECT_TRUE(windows.moves.empty());
    EXPECT_EQ(windows.frames[1], start1);
}

TEST_F(Snapper, WindowsKeepSeparateMemories) {
    snapper.perform(A::left);
    windows.front = 2;
    snapper.perform(A::right);
    snapper.perform(A::restore);
    EXPECT_EQ(windows.frames[2], start2);
    EXPECT_EQ(windows.frames[1], leftHalf);
    windows.front = 1;
    snapper.perform(A::restore);
    EXPECT_EQ(windows.frames[1], start1);
}

TEST_F(Snapper, MemoryIsUpdatedBeforeTheWrite) {
    std::optional<Rect> seen;
    windows.onSetFrame = [&](WindowSystem::Window w, const Rect&) { seen = snapper.memory().frame(w); };
    snapper.perform(A::left);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(SnapLayout::toWindowSystem(*seen, 900), start1);
    snapper.perform(A::restore);
    EXPECT_EQ(seen, std::nullopt);
}

TEST_F(Snapper, AWindowThatRefusesStillCountsAndKeepsItsMemory) {
    windows.refusing.insert(1);
    EXPECT_TRUE(snapper.perform(A::left));
    EXPECT_EQ(windows.frames[1], start1);
    EXPECT_TRUE(snapper.memory().frame(1).has_value());
}

// Each way of not reaching the window: false, and nothing written.
struct FailureCase {
    const char* name;
    std::function<void(FakeWindowSystem&)> arrange;
};

class SnapperFailure : public Snapper, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SnapperFailure, AnswersFalseAndWritesNothing) {
    GetParam().arrange(windows);
    for (A action : {A::left, A::right, A::maximize}) {
        EXPECT_FALSE(snapper.perform(action));
    }
    EXPECT_TRUE(windows.moves.empty());
    EXPECT_TRUE(snapper.memory().saved.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapperFailure,
                         ::testing::Values(FailureCase{"untrusted", [](FakeWindowSystem& w) { w.trusted = false; }},
                                           FailureCase{"noFrontWindow", [](FakeWindowSystem& w) { w.front.reset(); }},
                                           FailureCase{"unreadableFrame", [](FakeWindowSystem& w) { w.unreadable.insert(1); }},
                                           FailureCase{"frontWindowAlreadyGone", [](FakeWindowSystem& w) { w.frames.erase(1); }},
                                           FailureCase{"noScreen", [](FakeWindowSystem& w) { w.screenList.clear(); }},
                                           FailureCase{"goneBeforeTheWrite",
                                                       [](FakeWindowSystem& w) { w.vanishBeforeWrite.insert(1); }}),
                         caseName);

TEST_F(Snapper, AClosedWindowIsForgottenSoItsIdentifierStartsAfresh) {
    snapper.perform(A::left);
    windows.close(1);
    // The window system hands the same identifier to a new window.
    const Rect newcomer{300, 200, 400, 300};
    windows.frames[1] = newcomer;
    windows.front = 1;
    EXPECT_TRUE(snapper.perform(A::restore));
    EXPECT_EQ(windows.frames[1], newcomer);
}

TEST_F(Snapper, TwoScreensOfDifferentHeightsRestoreExactly) {
    // The second screen is taller and lies to the right; frames convert with the
    // first screen's full height both ways.
    windows.screenList = {Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}},
                          Screen{{1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}}};
    windows.frames[1] = Rect{800, 100, 600, 400};
    snapper.perform(A::right);  // the right half of the first screen
    snapper.perform(A::right);  // on to the left half of the second
    EXPECT_EQ(windows.frames[1], (Rect{1440, 0, 960, 1080}));
    snapper.perform(A::restore);
    EXPECT_EQ(windows.frames[1], (Rect{800, 100, 600, 400}));
}

}  // namespace
