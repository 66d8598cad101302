/*
 * Tests FinderKeysController over TestServices (stored defaults and a manual scheduler), a
 * FinderKeyTap on fakes and a trust callback. The callback counts a prompt only when called with
 * true, and it can grant trust during that call. The tests follow the stored switch, the prompt
 * count, installation and the two-second retry through setOn, start, stop and update.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "FinderKeysTool/Core/FinderKeysController.h"
#include "FinderKeysTool/Testing/FinderKeysFakes.h"
#include "PellomarCore/Testing/TestServices.h"

namespace {

using namespace std::chrono_literals;

class FinderKeysControllerTest : public ::testing::Test {
protected:
    TestServices services;
    FakeKeyTap keys;
    FakeApplicationActivation front;
    FakeFocusInspector focus;
    FinderKeyTap tap{{keys, front, focus}};
    // What the trust callback returns; tests flip it to grant or withdraw the permission.
    bool trusted = false;
    int prompts = 0;
    // When set, the prompting call itself turns trusted on, as if the user allowed at the
    // question.
    bool grantOnPrompt = false;
    std::unique_ptr<FinderKeysController> controller;

    // Builds a fresh controller each call; construction alone reads the stored switch and neither
    // prompts nor installs.
    FinderKeysController& make() {
        controller = std::make_unique<FinderKeysController>(
            FinderKeysController::Ports{services.standardDefaults, services.scheduler, tap, [this](bool prompt) {
                                            if (prompt) {
                                                ++prompts;
                                                if (grantOnPrompt) trusted = true;
                                            }
                                            return trusted;
                                        }});
        return *controller;
    }
    // nullopt when the switch was never written, so EXPECT_FALSE(stored()) checks that nothing was
    // stored, not that false was stored.
    std::optional<bool> stored() const { return services.standardDefaults.boolean(FinderKeysController::onKey); }
};

TEST_F(FinderKeysControllerTest, FirstLaunchIsOffWithoutAQuestionOrATap) {
    auto& c = make();
    c.start();
    EXPECT_FALSE(c.isOn());
    EXPECT_FALSE(c.isActive());
    EXPECT_FALSE(c.isWaiting());
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(keys.creates, 0);
    EXPECT_FALSE(stored());
}

TEST_F(FinderKeysControllerTest, TurningOnWithoutThePermissionAsksOnceThenRetriesEveryTwoSecondsUntilGranted) {
    auto& c = make();
    c.start();
    c.setOn(true);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(stored(), true);
    EXPECT_FALSE(c.isActive());
    EXPECT_TRUE(c.isWaiting());
    // 4000 ms covers two retries; prompts stays 1 because only setOn asks with prompt true.
    services.scheduler.advance(4000ms);
    EXPECT_EQ(prompts, 1);  // the retries never ask again
    EXPECT_FALSE(c.isActive());
    trusted = true;
    // Retries fall at 2000, 4000, 6000 ms after setOn. Trust is granted at 4000, so 1999 ms more
    // reaches 5999 with no retry, and the next 1 ms reaches the retry at 6000 that installs.
    services.scheduler.advance(1999ms);
    EXPECT_FALSE(c.isActive());
    services.scheduler.advance(1ms);
    EXPECT_TRUE(c.isActive());
    EXPECT_TRUE(keys.isCreated());
    EXPECT_FALSE(c.isWaiting());
}

TEST_F(FinderKeysControllerTest, PermissionGrantedAtTheQuestionInstallsAtOnce) {
    grantOnPrompt = true;
    auto& c = make();
    c.start();
    c.setOn(true);
    EXPECT_TRUE(c.isTrusted());
    EXPECT_TRUE(c.isActive());
    EXPECT_FALSE(c.isWaiting());
}

TEST_F(FinderKeysControllerTest, OffOrStopRemovesTheTapAndStopsRetriesButStopKeepsTheSwitch) {
    trusted = true;
    auto& c = make();
    c.start();
    c.setOn(true);
    ASSERT_TRUE(c.isActive());
    c.stop();
    EXPECT_FALSE(keys.isCreated());
    EXPECT_FALSE(c.isActive());
    EXPECT_EQ(stored(), true);
    // start with the switch still stored on and trust granted installs at once without prompting.
    c.start();  // enabled again: installed without a question
    EXPECT_TRUE(c.isActive());
    EXPECT_EQ(prompts, 0);
    c.setOn(false);
    EXPECT_FALSE(keys.isCreated());
    EXPECT_EQ(stored(), false);
    EXPECT_FALSE(c.isWaiting());

    // Refused and waiting, then switched off: the retries stop.
    keys.refuse = true;
    // Trusted but the key tap refuses: the controller waits and retries.
    c.setOn(true);
    EXPECT_TRUE(c.isWaiting());
    c.setOn(false);
    EXPECT_FALSE(c.isWaiting());
}

TEST_F(FinderKeysControllerTest, RefusedTapRetriesAndWithdrawnPermissionKeepsTheTapInstalled) {
    trusted = true;
    keys.refuse = true;
    auto& c = make();
    c.start();
    c.setOn(true);
    EXPECT_FALSE(c.isActive());
    EXPECT_TRUE(c.isWaiting());
    keys.refuse = false;
    services.scheduler.advance(2000ms);
    EXPECT_TRUE(c.isActive());
    trusted = false;
    // update asks for trust again. Withdrawn trust makes the controller inactive and waiting, but
    // the tap it had installed stays created.
    c.update();
    EXPECT_FALSE(c.isActive());
    EXPECT_TRUE(keys.isCreated());
    EXPECT_TRUE(c.isWaiting());
}

TEST_F(FinderKeysControllerTest, StoredSwitchIsReadAtConstructionWithoutAQuestion) {
    services.standardDefaults.set(FinderKeysController::onKey, true);
    auto& c = make();
    EXPECT_TRUE(c.isOn());
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(keys.isCreated());  // nothing before start
}

}  // namespace
