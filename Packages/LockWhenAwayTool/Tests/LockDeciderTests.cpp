/*
 * Checks LockDecider. It smooths strength samples into a truncated mean over a short window and
 * judges away or near by thresholds set by a LockDistance. It arms only on a near reading while
 * the screen is unlocked, and shouldLock answers true once the delay has passed from the last
 * sample, from turning away, or from the screen going quiet. A table covers smoothing, away and
 * arming. Single tests cover timing, disarming after a lock, settings changed in place, the signal
 * class and the distance texts.
 */
#include <gtest/gtest.h>

#include "LockWhenAwayTool/Core/LockDecider.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {
using TP = LockDecider::TimePoint;
// Turns seconds into a time point counted from the clock's zero; duration_cast truncates, so
// at(9.9) stays just under at(10).
TP at(double seconds) {
    return TP{} + std::chrono::duration_cast<TP::duration>(std::chrono::duration<double>(seconds));
}

// A row: the distance, samples fed one second apart from t=1, whether the screen is locked, and
// the expected away, armed and smoothed mean, nullopt when no sample counted.
struct SampleCase {
    const char* name;
    LockDistance distance;
    std::vector<int> samples;
    bool screenLocked;
    bool away, armed;
    std::optional<int> smoothed;
};

class Samples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Samples, SmoothAndDecideAwayAndArming) {
    const auto& c = GetParam();
    // The delay is 10 s in every row.
    LockDecider d(c.distance, 10);
    double t = 0;
    for (int s : c.samples) d.add(s, at(t += 1), c.screenLocked);
    EXPECT_EQ(d.isAway, c.away);
    EXPECT_EQ(d.armed, c.armed);
    EXPECT_EQ(d.smoothedRSSI(), c.smoothed);
    // However many samples go in, no more than the window are kept.
    EXPECT_LE(d.recent.size(), LockDecider::window);
}

// Worked rows for near: -62 arms while -63 is away; {-62,-63} averages -62.5, truncated toward
// zero to -62, so near; of six samples only the last five count, giving -50 where all six would
// give -58; once away after -80, a mean of -60 stays away but -56 comes back.
INSTANTIATE_TEST_SUITE_P(
    Table, Samples,
    ::testing::Values(
        SampleCase{"zero_and_positive_are_no_reading", LockDistance::near, {0, 5}, false, false, false, std::nullopt},
        SampleCase{"first_far_sample_is_away_unarmed", LockDistance::near, {-63}, false, true, false, -63},
        SampleCase{"first_close_sample_arms", LockDistance::near, {-62}, false, false, true, -62},
        SampleCase{"mean_truncates_toward_zero", LockDistance::near, {-62, -63}, false, false, true, -62},
        SampleCase{"six_samples_keep_last_five", LockDistance::near, {-100, -50, -50, -50, -50, -50}, false, false, true, -50},
        SampleCase{"away_stays_away_above_back_threshold", LockDistance::near, {-80, -40}, false, true, false, -60},
        SampleCase{"away_comes_back_at_threshold_and_arms", LockDistance::near, {-70, -42}, false, false, true, -56},
        SampleCase{"back_while_locked_stays_unarmed", LockDistance::near, {-70, -42}, true, false, false, -56},
        SampleCase{"far_distance_moves_thresholds", LockDistance::far, {-80}, false, false, true, -80},
        SampleCase{"medium_away_below_minus_72", LockDistance::medium, {-73}, false, true, false, -73}),
    caseName);

TEST(LockDecider, ZeroSampleLeavesLastSeenAlone) {
    LockDecider d(LockDistance::near, 10);
    // Delay 10 s; the 0 at t=5 must not count as a sample.
    d.add(-50, at(1), false);
    d.add(0, at(5), false);
    // A 0 reading neither enters recent nor moves lastSeen from t=1.
    EXPECT_EQ(d.lastSeen, at(1));
    EXPECT_EQ(d.recent.size(), 1u);
}

TEST(LockDecider, LocksOnceAfterTheDelayThenDisarms) {
    LockDecider d(LockDistance::near, 10);
    EXPECT_FALSE(d.shouldLock(at(100), false));  // fresh: never
    d.add(-50, at(0), false);
    EXPECT_FALSE(d.shouldLock(at(9.9), false));
    // The wait is inclusive: exactly 10 s after the last sample locks.
    EXPECT_TRUE(d.shouldLock(at(10), false));
    // Locking disarms, so later calls give false however much later.
    EXPECT_FALSE(d.armed);
    EXPECT_FALSE(d.shouldLock(at(11), false));
    EXPECT_FALSE(d.shouldLock(at(1000), false));
}

TEST(LockDecider, NeverArmedNeverLocks) {
    LockDecider d(LockDistance::near, 10);
    d.add(-90, at(0), false);  // away from the first sample
    // Never armed, it does not lock however long it waits.
    EXPECT_FALSE(d.shouldLock(at(1000), false));
}

TEST(LockDecider, AwayWaitCountsFromTheSampleThatMadeItAway) {
    LockDecider d(LockDistance::near, 10);
    d.add(-50, at(0), false);
    for (int t = 1; t <= 10; ++t) d.add(-95, at(t), false);  // mean falls below -62 at some sample and stays
    ASSERT_TRUE(d.isAway);
    // The test reads awaySince instead of fixing which sample turned the mean away; 9.9 s after it
    // is too early and 10 s locks, though samples kept arriving until t=10.
    const TP since = *d.awaySince;
    EXPECT_FALSE(d.shouldLock(since + std::chrono::milliseconds(9900), false));
    EXPECT_TRUE(d.shouldLock(since + std::chrono::seconds(10), false));
}

TEST(LockDecider, QuietTimeDelaysTheLock) {
    LockDecider d(LockDistance::near, 10);
    d.add(-50, at(0), false);
    EXPECT_FALSE(d.shouldLock(at(5), true));  // screen locked at t+5
    // A call with the screen locked records its time as quietSince, and the lock then waits the
    // delay from t=5, so 15 instead of 10.
    EXPECT_EQ(d.quietSince, at(5));
    EXPECT_FALSE(d.shouldLock(at(14.9), false));
    EXPECT_TRUE(d.shouldLock(at(15), false));
}

TEST(LockDecider, ChangingDistanceOrDelayInPlaceKeepsState) {
    LockDecider d(LockDistance::near, 10);
    d.add(-60, at(0), false);
    // Distance and delay are plain fields; changing them keeps the samples and the arming.
    d.distance = LockDistance::far;
    d.delay = 30;
    EXPECT_TRUE(d.armed);
    EXPECT_EQ(d.recent.size(), 1u);
    d.add(-70, at(1), false);  // mean -65: away for near, not for far
    EXPECT_FALSE(d.isAway);
    // The lock now waits the new 30 s from the last sample at t=1, so not at 30.9 but at 31.
    EXPECT_FALSE(d.shouldLock(at(30.9), false));
    EXPECT_TRUE(d.shouldLock(at(31), false));
}

TEST(LockDecider, SignalClass) {
    LockDecider d(LockDistance::near, 10);
    EXPECT_EQ(d.signal(at(0)), DeviceSignal::notSeen);
    d.add(-50, at(0), false);
    EXPECT_EQ(d.signal(at(3)), DeviceSignal::near);
    // Ten seconds after the last sample the signal counts as not seen.
    EXPECT_EQ(d.signal(at(10)), DeviceSignal::notSeen);
    // recent becomes {-50,-99,-99}, mean -248/3 truncated to -82, which is away, so the signal
    // three seconds later is far.
    d.add(-99, at(10), false);
    d.add(-99, at(10), false);
    ASSERT_TRUE(d.isAway);
    EXPECT_EQ(d.signal(at(13)), DeviceSignal::far);
}

TEST(LockDistance, TextsRoundTripAndUnknownIsNone) {
    // Each distance's text reads back as that distance.
    for (LockDistance d : LockDistances::allCases) EXPECT_EQ(LockDistances::fromText(LockDistances::text(d)), d);
    // "Near" is not one of the texts, so it gives nullopt.
    EXPECT_EQ(LockDistances::fromText("Near"), std::nullopt);
    EXPECT_EQ(LockDistances::thresholdBase(LockDistance::far), -20);
}
}  // namespace
