#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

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
    QTRY_VERIFY(real.tool.controller().isOn());
    ASSERT_EQ(fake.inhibits().size(), 1);
    EXPECT_EQ(fake.inhibits()[0].flags, 4u);  // suspend only
    EXPECT_EQ(fake.inhibits()[0].sender, sessionUniqueName());
    EXPECT_EQ(fake.inhibits()[0].reason, QStringLiteral("Pellomar Kit is keeping this computer awake"));
    EXPECT_EQ(real.tool.menuBarIndicator(), MenuBarIndicator::filled);

    // The screen option during the period: suspend and idle, taken before the first goes.
    real.tool.controller().setKeepScreenOn(true);
    QTRY_COMPARE(fake.inhibits().size(), 1);
    QTRY_COMPARE(fake.inhibits()[0].flags, 12u);

    real.tool.stop();  // the tool disabled, or the program quitting
    QTRY_VERIFY(fake.inhibits().isEmpty());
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
    QTRY_VERIFY(real.tool.controller().isOn());
    const auto id = *real.tool.controller().assertion();
    EXPECT_EQ(real.power.backendsOf(id), (std::vector<Backend>{Backend::powerManagement, Backend::screenSaver}));
    EXPECT_EQ(fake.inhibits().size(), 2);
    real.tool.controller().turnOff();
    QTRY_VERIFY(fake.inhibits().isEmpty());
}

TEST(KeepAwakeDesktop, WithoutAScreenSaverServiceTheXServerKeepsTheScreenOn) {
    FakeInhibitService fake(QStringLiteral("fake-no-screensaver"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    ASSERT_TRUE(fake.provide(Service::powerManagement));
    RealKeepAwake real;
    real.tool.controller().setKeepScreenOn(true);
    real.tool.controller().turnOn();
    QTRY_VERIFY(real.tool.controller().isOn());
    EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()),
              (std::vector<Backend>{Backend::powerManagement, Backend::x11ScreenSaver}));
    // Back to the system alone: the screen is let go once the new assertion holds.
    real.tool.controller().setKeepScreenOn(false);
    QTRY_COMPARE(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::powerManagement});
    real.tool.stop();
    QTRY_VERIFY(fake.inhibits().isEmpty());
}

TEST(KeepAwakeDesktop, APortalWhoseBackEndRefusesIsPassedOverForThePowerManager) {
    FakeInhibitService fake(QStringLiteral("fake-refusing-portal"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::refuse));
    ASSERT_TRUE(fake.provide(Service::powerManagement));
    RealKeepAwake real;
    real.tool.controller().turnOn();
    QTRY_VERIFY(real.tool.controller().isOn());
    EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::powerManagement});
    ASSERT_EQ(fake.inhibits().size(), 1);
    EXPECT_EQ(fake.inhibits()[0].service, Service::powerManagement);
    real.tool.stop();
    QTRY_VERIFY(fake.inhibits().isEmpty());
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
    QTRY_VERIFY(real.tool.controller().isOn());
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
    QTRY_VERIFY(real.tool.controller().problem().has_value());
    Log::setSink({});
    EXPECT_FALSE(real.tool.controller().isOn());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Power assertion refused, portal: org.freedesktop.DBus.Error.AccessDenied"), std::string::npos)
        << errors.back();
    EXPECT_NE(errors.back().find("PowerManagement: org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
        << errors.back();
}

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
    QTRY_COMPARE_WITH_TIMEOUT(fake.inhibits().size(), 1, 10000);
    EXPECT_NE(fake.inhibits()[0].sender, sessionUniqueName());  // the holder's, not this test's
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(fake.inhibits().isEmpty(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Services, KilledHolder, ::testing::Values(Service::portal, Service::powerManagement),
                         [](const auto& info) { return info.param == Service::portal ? "Portal" : "PowerManagement"; });

TEST(KeepAwakeDesktop, OnABareSessionLogindHoldsAnIdleInhibitorThatEndsWithItsDescriptor) {
    // A portal that fails, so that no real one is started on this bus for the tests after this one.
    FakeInhibitService fake(QStringLiteral("fake-no-portal"));
    ASSERT_TRUE(fake.provide(Service::portal, Mode::error));
    FakeLogind logind;
    QTRY_VERIFY_WITH_TIMEOUT(logind.isUp(), 10000);
    {
        RealKeepAwake real;
        real.tool.controller().turnOn();
        QTRY_VERIFY(real.tool.controller().isOn());
        EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::logind});
        EXPECT_EQ(logind.inhibitors(), QStringList{QStringLiteral("idle/block")});  // never "sleep"
        real.tool.stop();
        QTRY_VERIFY(logind.inhibitors().isEmpty());
    }

    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keepawake-holder"), {});
    ASSERT_TRUE(holder.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(logind.inhibitors(), QStringList{QStringLiteral("idle/block")}, 10000);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(logind.inhibitors().isEmpty(), 10000);
}

}  // namespace
