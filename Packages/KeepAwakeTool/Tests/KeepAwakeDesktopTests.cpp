#include <gtest/gtest.h>
#include <signal.h>
#include <algorithm>

#include <QAbstractButton>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "Eventually.h"
#include "FakeInhibitService.h"
#include "FakeLogind.h"
#include "KeepAwakeSwitchDriver.h"
#include "PellomarCore/Core/Log.h"
#include "RealKeepAwake.h"

namespace {

using Service = FakeInhibitService::Service;
using Mode = FakeInhibitService::Mode;
using Backend = DBusPowerAssertions::Backend;

QString sessionUniqueName() {
    return QDBusConnection::sessionBus().baseService();
}

TEST(KeepAwakeDesktop, ThePortalHoldsTheInhibitWhileTheToolIsOnAndNotAfter) {
    FakeInhibitService fake(QStringLiteral("fake-portal-1"));
    ASSERT_TRUE(fake.provide(Service::portal));
    RealKeepAwake real;
    turnOnThroughTheSwitch(real.tool);
    ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
    ASSERT_EQ(fake.inhibits().size(), 1);
    EXPECT_EQ(fake.inhibits()[0].flags, 4u);  // suspend only
    EXPECT_EQ(fake.inhibits()[0].sender, sessionUniqueName());
    EXPECT_EQ(fake.inhibits()[0].reason, QStringLiteral("Pellomar Kit is keeping this computer awake"));
    EXPECT_EQ(real.tool.menuBarIndicator(), MenuBarIndicator::filled);

    // The screen option during the period: suspend and idle, taken before the first goes.
    real.tool.controller().setKeepScreenOn(true);
    ASSERT_EVENTUALLY_EQ(fake.inhibits().size(), 1, 5000);
    ASSERT_EVENTUALLY_EQ(fake.inhibits()[0].flags, 12u, 5000);

    real.tool.stop();  // the tool disabled, or the program quitting
    ASSERT_EVENTUALLY(fake.inhibits().isEmpty(), 5000);
    EXPECT_EQ(real.tool.menuBarIndicator(), MenuBarIndicator::none);
}

TEST(KeepAwakeDesktop, WithoutAPortalTheSystemAndTheScreenAreHeldByAServiceEach) {
    FakeInhibitService fake(QStringLiteral("fake-cookies"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    ASSERT_TRUE(fake.provide(Service::powerManagement));
    ASSERT_TRUE(fake.provide(Service::screenSaver));
    RealKeepAwake real;
    real.tool.controller().setKeepScreenOn(true);
    real.tool.controller().turnOn();
    ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
    const auto id = *real.tool.controller().assertion();
    EXPECT_EQ(real.power.backendsOf(id), (std::vector<Backend>{Backend::powerManagement, Backend::screenSaver}));
    EXPECT_EQ(fake.inhibits().size(), 2);
    real.tool.controller().turnOff();
    ASSERT_EVENTUALLY(fake.inhibits().isEmpty(), 5000);
}

TEST(KeepAwakeDesktop, WithoutAScreenSaverServiceTheXServerKeepsTheScreenOn) {
    FakeInhibitService fake(QStringLiteral("fake-no-screensaver"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    ASSERT_TRUE(fake.provide(Service::powerManagement));
    RealKeepAwake real;
    real.tool.controller().setKeepScreenOn(true);
    real.tool.controller().turnOn();
    ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
    EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()),
              (std::vector<Backend>{Backend::powerManagement, Backend::x11ScreenSaver}));
    // Back to the system alone: the screen is let go once the new assertion holds.
    real.tool.controller().setKeepScreenOn(false);
    ASSERT_EVENTUALLY_EQ(real.power.backendsOf(*real.tool.controller().assertion()),
                         std::vector<Backend>{Backend::powerManagement}, 5000);
    real.tool.stop();
    ASSERT_EVENTUALLY(fake.inhibits().isEmpty(), 5000);
}

TEST(KeepAwakeDesktop, APortalWhoseBackEndRefusesIsPassedOverForThePowerManager) {
    FakeInhibitService fake(QStringLiteral("fake-refusing-portal"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::refuse));
    ASSERT_TRUE(fake.provide(Service::powerManagement));
    RealKeepAwake real;
    real.tool.controller().turnOn();
    ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
    EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::powerManagement});
    ASSERT_EQ(fake.inhibits().size(), 1);
    EXPECT_EQ(fake.inhibits()[0].service, Service::powerManagement);
    real.tool.stop();
    ASSERT_EVENTUALLY(fake.inhibits().isEmpty(), 5000);
}

TEST(KeepAwakeDesktop, ASilentServiceIsPassedOverWithoutBlockingTheEventLoop) {
    FakeInhibitService fake(QStringLiteral("fake-silent"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::silent));
    ASSERT_TRUE(fake.provide(Service::powerManagement));
    RealKeepAwake real(std::chrono::milliseconds(400));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    real.tool.controller().turnOn();
    EXPECT_LT(elapsed.elapsed(), 100);  // the call returned at once
    ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
    EXPECT_GE(elapsed.elapsed(), 350);  // after the portal's time-out
    EXPECT_GE(ticks, 10);               // and the loop ran all the while
    EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::powerManagement});
}

TEST(KeepAwakeDesktop, WhenEveryServiceFailsTheStartIsRefusedAndTheErrorsLogged) {
    std::vector<std::string> errors;
    Log::setSink([&errors](const LogRecord& r) {
        if (r.level == LogRecord::Level::error) errors.push_back(r.message);
    });
    FakeInhibitService fake(QStringLiteral("fake-refusing"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    RealKeepAwake real;
    real.tool.controller().turnOn();
    ASSERT_EVENTUALLY(real.tool.controller().problem().has_value(), 5000);
    Log::setSink({});
    EXPECT_FALSE(real.tool.controller().isOn());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Power assertion refused, portal: org.freedesktop.DBus.Error.AccessDenied"), std::string::npos)
        << errors.back();
    EXPECT_NE(errors.back().find("PowerManagement: org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
        << errors.back();
}

// A service that keeps its name but never answers: each call to it is given
// up on once the late-answer wait is over, so turning Keep awake on and off
// leaves no call pending for the rest of the program's life.
TEST(KeepAwakeDesktop, CallsToAServiceThatNeverAnswersEndAfterTheLateAnswerWait) {
    FakeInhibitService fake(QStringLiteral("fake-never-answers"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::silent));
    ASSERT_TRUE(fake.provide(Service::powerManagement, Mode::silent));
    DBusPowerAssertions power(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), std::chrono::milliseconds(100), false,
                              std::chrono::milliseconds(1500));
    const auto pending = [&] { return power.findChildren<QDBusPendingCallWatcher*>().size(); };
    int refused = 0;
    for (int i = 0; i < 3; ++i) {
        power.acquire(PowerAssertionKind::system, "test", [&](std::optional<PowerAssertionProvider::AssertionID> id) {
            if (!id) ++refused;
        });
    }
    ASSERT_EVENTUALLY_EQ(refused, 3, 5000);
    EXPECT_GE(pending(), 6) << "each toggle still waits for the portal and the power manager";
    ASSERT_EVENTUALLY_EQ(pending(), 0, 5000);
}

struct LateGrant {
    const char* name;
    Service late;                    // grants after the adapter's wait
    std::vector<Service> answering;  // answer at once; the rest err
    bool withScreen;
    bool turnsOn;  // what the others hold is enough
};

class LateGrants : public ::testing::TestWithParam<LateGrant> {};

// A busy service that grants an inhibit after the wait: the request has
// counted as failed and the next way was tried, so the late grant is let go
// as soon as it arrives, and nothing stays held that the tool does not show.
TEST_P(LateGrants, AreLetGoAtOnce) {
    const LateGrant& c = GetParam();
    FakeInhibitService fake(QStringLiteral("fake-late-") + QString::fromLatin1(c.name), 1000);
    for (const Service s : {Service::portal, Service::powerManagement, Service::screenSaver, Service::logind}) {
        const bool answers = std::find(c.answering.begin(), c.answering.end(), s) != c.answering.end();
        ASSERT_TRUE(fake.provide(s, s == c.late ? Mode::late : answers ? Mode::answer : Mode::error));
    }
    RealKeepAwake real(std::chrono::milliseconds(300));
    real.tool.controller().setKeepScreenOn(c.withScreen);
    real.tool.controller().turnOn();
    if (c.turnsOn) {
        ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
    } else {
        ASSERT_EVENTUALLY(real.tool.controller().problem().has_value(), 5000);
        EXPECT_FALSE(real.tool.controller().isOn());
    }
    ASSERT_EVENTUALLY_EQ(fake.lateAnswers(), 1, 5000);
    auto lateHeld = [&] {
        const auto held = fake.inhibits();
        return std::count_if(held.begin(), held.end(), [&](const auto& i) { return i.service == c.late; });
    };
    ASSERT_EVENTUALLY_EQ(lateHeld(), 0, 3000);
    real.tool.controller().turnOff();
    ASSERT_EVENTUALLY(fake.inhibits().isEmpty(), 5000);
}

INSTANTIATE_TEST_SUITE_P(Services, LateGrants,
                         ::testing::Values(LateGrant{"Portal", Service::portal, {}, false, false},
                                           LateGrant{"PowerManagement", Service::powerManagement, {}, false, false},
                                           LateGrant{"Logind", Service::logind, {}, false, false},
                                           // The system held by the power manager, the screen by the X server meanwhile.
                                           LateGrant{
                                               "ScreenSaver", Service::screenSaver, {Service::powerManagement}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// How often the threads of a process have gone to sleep so far, all together
// (their voluntary context switches): every sleep ends in a wake-up. Switches
// forced on a running thread by a busy machine are not counted, as they wake
// nothing.
long sleepsSoFar(qint64 pid) {
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

struct PeriodWakeUps {
    const char* name;
    QStringList arguments;
    long atMost;  // wake-ups over 10 s
};

class HolderWakeUps : public ::testing::TestWithParam<PeriodWakeUps> {};

// While it keeps the computer awake, the real tool and adapter let the
// program sleep: a period without end never wakes it, a period with an end
// checks it once every 2 s (five times in 10 s) and not more often.
TEST_P(HolderWakeUps, WhileOnTheProgramSleeps) {
    FakeInhibitService fake(QStringLiteral("fake-wake-ups"));
    ASSERT_TRUE(fake.provide(Service::portal));
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keepawake-holder"), GetParam().arguments);
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_EVENTUALLY(holder.readAllStandardOutput().contains("on"), 10000);
    QTest::qWait(1000);  // the answers of the start are all in
    const long before = sleepsSoFar(holder.processId());
    QTest::qWait(10000);
    const long woke = sleepsSoFar(holder.processId()) - before;
    EXPECT_EQ(holder.state(), QProcess::Running);
    EXPECT_LE(woke, GetParam().atMost) << "woke " << woke << " times in 10 s";
    holder.kill();
    holder.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Periods, HolderWakeUps,
                         ::testing::Values(PeriodWakeUps{"Indefinitely", {}, 1},
                                           PeriodWakeUps{"ForAnHour", {QStringLiteral("--minutes"), QStringLiteral("60")}, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

class KilledHolder : public ::testing::TestWithParam<Service> {};

TEST_P(KilledHolder, TheInhibitEndsWhenTheProgramIsKilled) {
    FakeInhibitService fake(QStringLiteral("fake-kill"));
    if (GetParam() != Service::portal) {
        ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    }
    ASSERT_TRUE(fake.provide(GetParam()));
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keepawake-holder"), {});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_EVENTUALLY_EQ(fake.inhibits().size(), 1, 10000);
    EXPECT_NE(fake.inhibits()[0].sender, sessionUniqueName());  // the holder's, not this test's
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_EVENTUALLY(fake.inhibits().isEmpty(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Services, KilledHolder, ::testing::Values(Service::portal, Service::powerManagement),
                         [](const auto& info) { return info.param == Service::portal ? "Portal" : "PowerManagement"; });

TEST(KeepAwakeDesktop, OnABareSessionLogindHoldsAnIdleInhibitorThatEndsWithItsDescriptor) {
    // A portal that fails, so that no real one is started on this bus for the tests after this one.
    FakeInhibitService fake(QStringLiteral("fake-no-portal"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    FakeLogind logind;
    ASSERT_EVENTUALLY(logind.isUp(), 10000);
    {
        RealKeepAwake real;
        real.tool.controller().turnOn();
        ASSERT_EVENTUALLY(real.tool.controller().isOn(), 5000);
        EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::logind});
        EXPECT_EQ(logind.inhibitors(), QStringList{QStringLiteral("idle/block")});  // never "sleep"
        real.tool.stop();
        ASSERT_EVENTUALLY(logind.inhibitors().isEmpty(), 5000);
    }

    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keepawake-holder"), {});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_EVENTUALLY_EQ(logind.inhibitors(), QStringList{QStringLiteral("idle/block")}, 10000);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_EVENTUALLY(logind.inhibitors().isEmpty(), 10000);
}

}  // namespace
