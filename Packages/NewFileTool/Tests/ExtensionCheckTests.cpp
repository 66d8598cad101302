#include <gtest/gtest.h>

#include <optional>

#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/LocalNotifier.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Testing/ManualScheduler.h"

using namespace std::chrono_literals;
using Result = ExtensionCheck::Result;

namespace {
class FakeExtensionSettings final : public FinderExtensionSettings {
public:
    bool enabled = true;
    int shown = 0;
    bool isExtensionEnabled() const override { return enabled; }
    void showExtensionManagementInterface() override { ++shown; }
};

class FakeRestarter final : public FinderRestarter {
public:
    bool succeeds = true;
    bool running = true;
    int restarts = 0;
    void restart(std::function<void(bool)> done) override {
        ++restarts;
        running = running || succeeds;
        done(succeeds);
    }
    void isRunning(std::function<void(bool)> answer) override { answer(running); }
};

// The extension's side: answers each ping after `delay`, or at once while the
// ping is still being posted when `delay` is zero.
class FakeExtension {
public:
    FakeExtension(LocalNotifier& notifier, ManualScheduler& scheduler, Scheduler::Duration delay)
        : listener_(notifier, RequestChannel::ping, [&notifier, &scheduler, delay, this] {
              if (delay == 0ms)
                  RequestChannel::ring(RequestChannel::pong, notifier);
              else
                  answers_.push_back(
                      scheduler.after(delay, [&notifier] { RequestChannel::ring(RequestChannel::pong, notifier); }));
          }) {}

private:
    CrossProcessListener listener_;
    std::vector<Scheduler::Timer> answers_;
};

struct ExtensionCheckTest : ::testing::Test {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    LocalNotifier notifier;
    FakeExtensionSettings settings;
    FakeRestarter restarter;
    ExtensionCheck check{notifier, settings, restarter, scheduler};
    std::vector<std::string> logLines;
    std::vector<Result> seen;
    Subscription subscription = check.changed.connect([this] { seen.push_back(check.result()); });

    void SetUp() override {
        Localization::setLanguage("en");
        Log::setSink([this](const LogRecord& r) { logLines.push_back(r.category + ": " + r.message); });
    }
    void TearDown() override {
        Log::setSink({});
        Localization::setLanguage("");
    }
    long pings() const { return std::count(notifier.posted().begin(), notifier.posted().end(), RequestChannel::ping); }
};
}  // namespace

TEST_F(ExtensionCheckTest, StartsCheckingAndSaysSo) {
    EXPECT_EQ(check.result(), Result::checking);
    EXPECT_FALSE(check.isRunning());
    EXPECT_EQ(check.statusText(), "Checking the file manager extension…");
    EXPECT_EQ(check.explanation(), std::nullopt);
    EXPECT_EQ(check.fixButtonTitle(), std::nullopt);
}

TEST_F(ExtensionCheckTest, ADisabledExtensionIsOffWithoutAPing) {
    settings.enabled = false;
    check.run();
    EXPECT_TRUE(check.isRunning());
    scheduler.advance(0ms);
    EXPECT_EQ(check.result(), Result::off);
    EXPECT_FALSE(check.isRunning());
    EXPECT_EQ(pings(), 0);
    EXPECT_EQ(logLines, std::vector<std::string>{"NewFile: Extension check: off"});
    EXPECT_EQ(check.statusText(), "File manager extension is off");
    EXPECT_TRUE(check.explanation());
    EXPECT_EQ(check.fixButtonTitle(), "Show the module");
    check.fix();
    EXPECT_EQ(settings.shown, 1);
    EXPECT_EQ(check.result(), Result::off) << "showing the settings changes nothing by itself";
}

TEST_F(ExtensionCheckTest, APongWithinTheWaitMeansWorking) {
    for (auto delay : {0ms, 200ms, 1499ms}) {
        FakeExtension extension(notifier, scheduler, delay);
        check.run();
        scheduler.advance(delay == 0ms ? 0ms : delay - 1ms);
        if (delay != 0ms) {
            EXPECT_EQ(check.result(), Result::checking) << delay.count();
            EXPECT_EQ(notifier.observerCount(RequestChannel::pong), 1u) << "listening before the ping";
        }
        scheduler.advance(1ms);
        EXPECT_EQ(check.result(), Result::working) << delay.count();
        EXPECT_FALSE(check.isRunning());
        EXPECT_EQ(notifier.observerCount(RequestChannel::pong), 0u);
        EXPECT_EQ(scheduler.activeTimers(), 0u) << "the deadline is cancelled";
        EXPECT_EQ(check.statusText(), "File manager extension active");
        EXPECT_EQ(check.explanation(), std::nullopt);
        EXPECT_EQ(check.fixButtonTitle(), std::nullopt);
    }
    EXPECT_EQ(logLines.back(), "NewFile: Extension check: working");
    // Each check passes through checking, and observers hear only real changes.
    EXPECT_EQ(seen, (std::vector<Result>{Result::working, Result::checking, Result::working, Result::checking, Result::working}));
}

TEST_F(ExtensionCheckTest, NoPongMeansNotRespondingAndALatePongChangesNothing) {
    FakeExtension late(notifier, scheduler, 2000ms);
    check.run();
    scheduler.advance(1499ms);
    EXPECT_EQ(check.result(), Result::checking);
    scheduler.advance(1ms);
    EXPECT_EQ(check.result(), Result::notResponding);
    EXPECT_FALSE(check.isRunning());
    EXPECT_EQ(notifier.observerCount(RequestChannel::pong), 0u) << "no listener is left after the deadline";
    EXPECT_EQ(logLines.back(), "NewFile: Extension check: notResponding");

    scheduler.advance(1000ms);  // the late pong
    EXPECT_EQ(notifier.posted().back(), RequestChannel::pong);
    EXPECT_EQ(check.result(), Result::notResponding);
    EXPECT_EQ(check.statusText(), "File manager extension does not respond");
    EXPECT_TRUE(check.explanation());
    EXPECT_EQ(check.fixButtonTitle(), "Restart Files");
}

// With Files not running nothing could answer: the check says so rather than
// blaming the module, and "Open Files" starts it and checks again.
TEST_F(ExtensionCheckTest, AFileManagerThatIsNotRunningIsSaidSoWithoutAPing) {
    restarter.running = false;
    check.run();
    scheduler.advance(0ms);
    EXPECT_EQ(check.result(), Result::fileManagerNotRunning);
    EXPECT_FALSE(check.isRunning());
    EXPECT_EQ(pings(), 0);
    EXPECT_EQ(logLines.back(), "NewFile: Extension check: fileManagerNotRunning");
    EXPECT_EQ(check.statusText(), "Files is not running");
    EXPECT_TRUE(check.explanation());
    EXPECT_EQ(check.fixButtonTitle(), "Open Files");

    FakeExtension extension(notifier, scheduler, 100ms);
    check.fix();
    EXPECT_EQ(restarter.restarts, 1);
    scheduler.advance(ExtensionCheck::restartDelay + 100ms);
    EXPECT_EQ(check.result(), Result::working);
}

// The channel to Files goes away in the middle of a check: that shows at once,
// no check pings while it is down, and its return starts a check.
TEST_F(ExtensionCheckTest, ALostConnectionShowsAtOnceAndItsReturnChecksAgain) {
    FakeExtension extension(notifier, scheduler, 100ms);
    check.run();
    scheduler.advance(0ms);
    notifier.setConnected(false);
    EXPECT_EQ(check.result(), Result::disconnected);
    EXPECT_FALSE(check.isRunning());
    EXPECT_EQ(notifier.observerCount(RequestChannel::pong), 0u);
    EXPECT_EQ(check.statusText(), "Files cannot reach Pellomar Kit: no session bus");
    EXPECT_TRUE(check.explanation());
    EXPECT_EQ(check.fixButtonTitle(), std::nullopt);
    scheduler.advance(5000ms);
    EXPECT_EQ(check.result(), Result::disconnected) << "the cancelled check's answer and deadline are dropped";
    check.run();
    scheduler.advance(1500ms);
    EXPECT_EQ(check.result(), Result::disconnected);
    EXPECT_EQ(pings(), 1);

    notifier.setConnected(true);
    EXPECT_EQ(check.result(), Result::checking);
    scheduler.advance(100ms);
    EXPECT_EQ(check.result(), Result::working);
}

TEST_F(ExtensionCheckTest, RunDuringACheckIsIgnored) {
    check.run();
    check.run();
    scheduler.advance(0ms);
    check.run();
    scheduler.advance(1500ms);
    EXPECT_EQ(pings(), 1);
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(ExtensionCheckTest, RestartingChecksAgainThreeSecondsLater) {
    check.run();
    scheduler.advance(1500ms);
    ASSERT_EQ(check.result(), Result::notResponding);
    seen.clear();

    FakeExtension extension(notifier, scheduler, 100ms);  // loaded after the restart
    check.fix();
    EXPECT_EQ(restarter.restarts, 1);
    scheduler.advance(2999ms);
    EXPECT_EQ(check.result(), Result::notResponding) << "the result stays until the check";
    EXPECT_EQ(pings(), 1);
    scheduler.advance(1ms);
    EXPECT_EQ(check.result(), Result::checking);
    scheduler.advance(100ms);
    EXPECT_EQ(check.result(), Result::working);
    EXPECT_EQ(seen, (std::vector<Result>{Result::checking, Result::working}));
}

// A file manager started by the fix may take longer than the wait to load the
// extension: the check keeps trying for a while and tells no failure meanwhile.
TEST_F(ExtensionCheckTest, AfterARestartASlowExtensionIsWaitedFor) {
    check.run();
    scheduler.advance(1500ms);
    ASSERT_EQ(check.result(), Result::notResponding);
    seen.clear();
    FakeExtension extension(notifier, scheduler, 5000ms);  // loads slowly after the restart
    check.fix();
    scheduler.advance(ExtensionCheck::restartDelay + 5000ms);
    EXPECT_EQ(check.result(), Result::working);
    EXPECT_EQ(seen, (std::vector<Result>{Result::checking, Result::working})) << "no failure shown meanwhile";
}

// An extension that never answers after a restart is told after the retries.
TEST_F(ExtensionCheckTest, AfterARestartAnExtensionThatNeverAnswersIsToldAfterTheRetries) {
    check.run();
    scheduler.advance(1500ms);
    check.fix();
    scheduler.advance(ExtensionCheck::restartDelay + ExtensionCheck::pongTimeout * ExtensionCheck::restartRetries);
    EXPECT_EQ(check.result(), Result::checking);
    scheduler.advance(ExtensionCheck::pongTimeout);
    EXPECT_EQ(check.result(), Result::notResponding);
}

TEST_F(ExtensionCheckTest, AFailedRestartIsLoggedAndTheCheckStillRuns) {
    restarter.succeeds = false;
    check.restartFinder();
    EXPECT_EQ(logLines, std::vector<std::string>{"NewFile: Could not restart the file manager"});
    scheduler.advance(3000ms + 1500ms);
    EXPECT_EQ(check.result(), Result::notResponding);
}

// The file manager's quit may take seconds (the restarter waits up to 5 s for
// it). The check after a restart counts from the restart's end, when the new
// file manager starts and loads the extension, whenever the quit ended; a check
// under way at that moment (it asked the file manager that was quitting) gives
// way to it.
struct SlowQuit {
    std::chrono::milliseconds quitTakes;
    std::chrono::milliseconds loadTakes;               // from the new file manager's start
    std::optional<std::chrono::milliseconds> checkAt;  // a check started meanwhile
};

class RestartWithASlowQuit : public ::testing::TestWithParam<SlowQuit> {};

TEST_P(RestartWithASlowQuit, TheCheckCountsFromTheRestartsEnd) {
    const SlowQuit c = GetParam();
    ManualClock clock;
    ManualScheduler scheduler{clock};
    LocalNotifier notifier;
    FakeExtensionSettings settings;
    // The old file manager answers nothing while it quits, the new one once it has loaded the extension.
    struct QuittingRestarter final : public FinderRestarter {
        ManualScheduler& scheduler;
        SlowQuit times;
        bool loaded = false;
        Scheduler::Timer quit, load;
        QuittingRestarter(ManualScheduler& s, SlowQuit t) : scheduler(s), times(t) {}
        void restart(std::function<void(bool)> done) override {
            quit = scheduler.after(times.quitTakes, [this, done] {
                load = scheduler.after(times.loadTakes, [this] { loaded = true; });
                done(true);
            });
        }
        void isRunning(std::function<void(bool)> answer) override { answer(true); }
    } restarter(scheduler, c);
    CrossProcessListener extension(notifier, RequestChannel::ping, [&] {
        if (restarter.loaded) RequestChannel::ring(RequestChannel::pong, notifier);
    });
    ExtensionCheck check{notifier, settings, restarter, scheduler};
    std::vector<Result> seen;
    Subscription subscription = check.changed.connect([&] { seen.push_back(check.result()); });

    check.restartFinder();
    if (c.checkAt) {
        scheduler.advance(*c.checkAt);
        check.run();
    }
    scheduler.advance(c.quitTakes + ExtensionCheck::restartDelay + ExtensionCheck::pongTimeout * ExtensionCheck::restartRetries -
                      c.checkAt.value_or(0ms));
    EXPECT_EQ(check.result(), Result::working);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Result::notResponding), 0) << "a failure was told after the restart";
}

INSTANTIATE_TEST_SUITE_P(QuitTimes, RestartWithASlowQuit,
                         ::testing::Values(SlowQuit{0ms, 1000ms, {}}, SlowQuit{2900ms, 1000ms, {}}, SlowQuit{3100ms, 1000ms, {}},
                                           SlowQuit{4900ms, 1000ms, {}}, SlowQuit{4900ms, 4000ms, {}},
                                           // Under way as the restart's check is due.
                                           SlowQuit{1000ms, 3500ms, 2800ms}, SlowQuit{3500ms, 4000ms, 6000ms}),
                         [](const auto& info) {
                             const SlowQuit& c = info.param;
                             return "Quit" + std::to_string(c.quitTakes.count()) + "msLoad" +
                                    std::to_string(c.loadTakes.count()) + "ms" +
                                    (c.checkAt ? "CheckAt" + std::to_string(c.checkAt->count()) + "ms" : "");
                         });

TEST_F(ExtensionCheckTest, DestroyingTheCheckMidWaitLeavesNothingBehind) {
    auto local = std::make_unique<ExtensionCheck>(notifier, settings, restarter, scheduler);
    local->run();
    scheduler.advance(0ms);
    EXPECT_EQ(notifier.observerCount(RequestChannel::pong), 1u);
    local.reset();
    EXPECT_EQ(notifier.observerCount(RequestChannel::pong), 0u);
    scheduler.advance(5000ms);  // no timer calls into the destroyed check
}

TEST(ExtensionCheckTexts, AreTranslated) {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    LocalNotifier notifier;
    FakeExtensionSettings settings;
    FakeRestarter restarter;
    struct Case {
        const char* language;
        const char* checking;
        const char* off;
        const char* notResponding;
    };
    const Case cases[] = {
        {"nl", "De bestandsbeheerder-extensie wordt gecontroleerd…", "Bestandsbeheerder-extensie staat uit",
         "Herstart Bestanden"},
        {"fr", "Vérification de l’extension du gestionnaire de fichiers…",
         "L’extension du gestionnaire de fichiers est désactivée", "Redémarrer Fichiers"},
    };
    for (const auto& c : cases) {
        Localization::setLanguage(c.language);
        ExtensionCheck check(notifier, settings, restarter, scheduler);
        EXPECT_EQ(check.statusText(), c.checking);
        settings.enabled = false;
        check.run();
        scheduler.advance(0ms);
        EXPECT_EQ(check.statusText(), c.off);
        ASSERT_TRUE(check.explanation());
        EXPECT_EQ(check.explanation()->find("Install the"), std::string::npos) << "explanation translated";
        settings.enabled = true;
        check.run();
        scheduler.advance(1500ms);
        EXPECT_EQ(check.fixButtonTitle(), c.notResponding);
    }
    Localization::setLanguage("");
}
