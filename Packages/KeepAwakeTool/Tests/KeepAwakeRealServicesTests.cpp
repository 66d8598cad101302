// Keep awake against the desktop software a user has: the desktop portal with
// its GTK back-end (which outside GNOME refuses all but idle), the Xfce power
// manager, and logind's stand-in. Run on a private desktop whose bus sees only
// private folders and knows the display, so the portal's back-end can start.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <optional>

#include "Eventually.h"
#include "FakeLogind.h"
#include "KeepAwakeSwitchDriver.h"
#include "PellomarCore/Core/Log.h"
#include "RealKeepAwake.h"

namespace {

using Backend = DBusPowerAssertions::Backend;

const QString powerManagerName = QStringLiteral("org.freedesktop.PowerManagement");

bool isOnTheBus(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// xfce4-power-manager, started for the test and killed with it.
class XfcePowerManager {
public:
    XfcePowerManager() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        // The test desktop's X server has no DPMS, and this power manager's
        // DPMS code then frees memory it never allocated whenever an inhibit
        // ends (it aborts). It is told the display is DPMS-capable, as a
        // real one is; without the extension its DPMS requests do nothing.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libpellomar-test-dpms-capable.so"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral("xfce4-power-manager"), {QStringLiteral("--no-daemon")});
        // It takes its name on the bus before its inhibit object answers:
        // up means that object has answered once.
        up_ = process_.waitForStarted() && QTest::qWaitFor([] { return isOnTheBus(powerManagerName); }, 15000) &&
              QTest::qWaitFor([this] { return hasInhibit().has_value(); }, 15000);
    }
    ~XfcePowerManager() { kill(); }
    XfcePowerManager(const XfcePowerManager&) = delete;
    XfcePowerManager& operator=(const XfcePowerManager&) = delete;

    bool isUp() const { return up_; }
    // Its own answer to whether anything holds the computer awake.
    std::optional<bool> hasInhibit() const {
        auto call = QDBusMessage::createMethodCall(powerManagerName, QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                                   QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                                   QStringLiteral("HasInhibit"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
        return reply.arguments().at(0).toBool();
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished();
    }

private:
    QProcess process_;
    bool up_ = false;
};

std::vector<std::string> errorsLoggedWhile(const std::function<void()>& work) {
    std::vector<std::string> errors;
    Log::setSink([&errors](const LogRecord& r) {
        if (r.level == LogRecord::Level::error) errors.push_back(r.message);
    });
    work();
    Log::setSink({});
    return errors;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The portal hands out a request for any inhibit; its GTK back-end then
// refuses suspend in the request's Response. Nothing else here could hold it.
TEST(KeepAwakeRealServices, TheRefusingPortalIsNoInhibit) {
    RealKeepAwake real;
    const auto errors = errorsLoggedWhile([&] {
        real.tool.controller().turnOn();
        ASSERT_EVENTUALLY(real.tool.controller().problem().has_value(), 15000);
    });
    ASSERT_TRUE(isOnTheBus(QStringLiteral("org.freedesktop.portal.Desktop"))) << "the desktop portal did not start";
    ASSERT_TRUE(isOnTheBus(QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"))) << "its GTK back-end did not start";
    EXPECT_FALSE(real.tool.controller().isOn());
    EXPECT_EQ(real.tool.controller().statusLine(), "Could not keep awake. Try again.");
    EXPECT_TRUE(mentions(errors, "portal: refused by its back-end (response 2)")) << ::testing::PrintToString(errors);
}

TEST(KeepAwakeRealServices, ThePowerManagerHoldsItWhileOnAndNotAfterOffOrAKill) {
    XfcePowerManager power;
    ASSERT_TRUE(power.isUp());
    ASSERT_EQ(power.hasInhibit(), false);
    {
        RealKeepAwake real;
        turnOnThroughTheSwitch(real.tool);
        ASSERT_EVENTUALLY(real.tool.controller().isOn(), 15000);
        EXPECT_EQ(real.power.backendsOf(*real.tool.controller().assertion()), std::vector<Backend>{Backend::powerManagement});
        EXPECT_EQ(power.hasInhibit(), true);
        EXPECT_EQ(real.tool.controller().statusLine(), "Your computer stays awake");
        real.tool.controller().turnOff();
        ASSERT_EVENTUALLY_EQ(power.hasInhibit(), std::optional<bool>(false), 5000);
    }

    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keepawake-holder"), {});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_EVENTUALLY_EQ(power.hasInhibit(), std::optional<bool>(true), 15000);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_EVENTUALLY_EQ(power.hasInhibit(), std::optional<bool>(false), 10000);
}

// When the service holding the inhibit goes away, the next one that can hold
// it takes over; when none is left, the tool says it could not keep awake
// instead of "stays awake".
TEST(KeepAwakeRealServices, AHolderThatGoesAwayIsReplacedOrThePeriodEndsRefused) {
    std::optional<XfcePowerManager> power(std::in_place);
    ASSERT_TRUE(power->isUp());
    std::optional<FakeLogind> logind(std::in_place);
    ASSERT_TRUE(logind->isUp());
    RealKeepAwake real;
    auto& controller = real.tool.controller();
    controller.turnOn(60);
    ASSERT_EVENTUALLY(controller.isOn(), 15000);
    ASSERT_EQ(real.power.backendsOf(*controller.assertion()), std::vector<Backend>{Backend::powerManagement});
    EXPECT_TRUE(logind->inhibitors().isEmpty());

    power->kill();
    ASSERT_EVENTUALLY_EQ(logind->inhibitors(), QStringList{QStringLiteral("idle/block")}, 15000);
    ASSERT_EVENTUALLY_EQ(real.power.backendsOf(*controller.assertion()), std::vector<Backend>{Backend::logind}, 5000);
    EXPECT_TRUE(controller.isOn());
    EXPECT_EQ(controller.problem(), std::nullopt);

    logind.reset();  // killed: its end of the inhibitor closes and its name goes
    ASSERT_EVENTUALLY(!controller.isOn(), 15000);
    EXPECT_EQ(controller.problem(), KeepAwakeProblem::refused());
    EXPECT_EQ(controller.statusLine(), "Could not keep awake. Try again.");
    EXPECT_EQ(real.tool.menuBarIndicator(), MenuBarIndicator::none);
}

}  // namespace
