#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include "FinderKeysTool/Core/FinderKeyTap.h"
#include "FinderKeysTool/Linux/AtspiFocusInspector.h"

namespace {

// The accessibility bus's stand-in (atspi_standin.py) on the private session bus.
class StandIn {
public:
    StandIn() {
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FINDER_KEYS_TESTS_DIR "/atspi_standin.py")});
        ready_ = process_.waitForStarted(5000) && QTest::qWaitFor([&] { return process_.canReadLine(); }, 10000) &&
                 process_.readLine().trimmed() == "ready";
    }
    ~StandIn() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }

    void focus(const QString& path, uint role, bool editable) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.pellomar.AtspiStandIn"), QStringLiteral("/control"),
                                           QStringLiteral("org.pellomar.AtspiStandIn"), QStringLiteral("Focus"));
        call << path << role << editable;
        QDBusConnection::sessionBus().call(call);
    }

private:
    QProcess process_;
    bool ready_ = false;
};

// Waits until the inspector has seen the focus move and reads it.
FocusReadings settle(AtspiFocusInspector& inspector, std::int32_t pid, const std::optional<std::string>& role) {
    FocusReadings readings;
    (void)QTest::qWaitFor(
        [&] {
            readings = inspector.read(pid);
            return readings.role == role;
        },
        5000);
    return readings;
}

// Asking for the accessibility bus starts it on a desktop: nothing is asked
// until the focus is needed.
TEST(AtspiFocusInspector, AsksForTheAccessibilityBusOnlyOnceTheFocusIsNeeded) {
    StandIn standIn;
    ASSERT_TRUE(standIn.ready());
    AtspiFocusInspector inspector;
    // A round trip to the stand-in on the same connection: an address asked
    // before it has been answered by the time it returns.
    standIn.focus(QStringLiteral("/org/a11y/atspi/accessible/list"), 65, false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(inspector.isConnected());
    EXPECT_TRUE(inspector.isAvailable()) << "not asked yet is not unavailable";

    inspector.prepare();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector.isConnected(); }, 5000));
}

TEST(AtspiFocusInspector, ReadsTheFocusedElementOfTheProgramAskedAbout) {
    StandIn standIn;
    ASSERT_TRUE(standIn.ready());
    AtspiFocusInspector inspector;
    inspector.prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.isConnected(); }, 5000));
    // Nothing focused yet: unknown, which leaves keys alone.
    EXPECT_TRUE(FinderKeyTap::focusUsesKeys(inspector.read(standIn.pid())));

    standIn.focus(QStringLiteral("/org/a11y/atspi/accessible/list"), 65 /* tree */, false);
    auto readings = settle(inspector, standIn.pid(), std::string("AtspiRole65"));
    EXPECT_TRUE(readings.focusReadable);
    EXPECT_EQ(readings.selectedTextRangeSettable, false);
    EXPECT_TRUE(readings.windowSubrole.has_value());
    EXPECT_FALSE(FinderKeyTap::focusUsesKeys(readings));
    // The same focus, asked about for another program: unknown.
    EXPECT_FALSE(inspector.read(standIn.pid() + 1).focusReadable);

    // Renaming: a text entry.
    standIn.focus(QStringLiteral("/org/a11y/atspi/accessible/rename"), 79 /* entry */, true);
    readings = settle(inspector, standIn.pid(), std::string("AXTextField"));
    EXPECT_EQ(readings.selectedTextRangeSettable, true);
    EXPECT_TRUE(FinderKeyTap::focusUsesKeys(readings));

    // An editable element of another role still counts as typing.
    standIn.focus(QStringLiteral("/org/a11y/atspi/accessible/cell"), 56 /* table cell */, true);
    readings = settle(inspector, standIn.pid(), std::string("AtspiRole56"));
    EXPECT_TRUE(FinderKeyTap::focusUsesKeys(readings));
}

}  // namespace
