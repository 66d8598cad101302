// The program's own way of taking the session bus, over a bus daemon of the
// test's own that is killed and started again at the same address: the
// shared session connection, the notifier that connects again by itself, and
// the program's bus name, which the file-manager module looks for before it
// starts the program. A program of its own: a process reads the session
// bus's address once, so the bus is there before anything could use one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "BusDaemon.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/ReconnectingBus.h"
#include "TempDir.h"

namespace {
BusDaemon* sessionDaemon = nullptr;
}  // namespace

TEST(SessionBusName, IsOwnedAgainOnceTheSessionBusIsBack) {
    ASSERT_NE(sessionDaemon, nullptr);
    BusDaemon& daemon = *sessionDaemon;
    // As the program does: the notifier over the shared session connection, and its name taken on it.
    SessionBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    const QString name = QString::fromLatin1(ProgramIdentity::bundleIdentifier);
    ASSERT_TRUE(ReconnectingBus::ownSessionName(name));
    EXPECT_TRUE(NameAsker(daemon.address()).hasOwner(name));

    daemon.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.isConnected(); }, 5000));
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.isConnected(); }, 10000)) << "never connected again";
    NameAsker bus(daemon.address());
    EXPECT_TRUE(bus.hasOwner(name)) << "nobody owns the name after the bus came back";
    // And again after a second loss.
    daemon.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.isConnected(); }, 5000));
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.isConnected(); }, 10000));
    EXPECT_TRUE(NameAsker(daemon.address()).hasOwner(name));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempDir dir;
    BusDaemon daemon(dir / "bus");
    if (daemon.start()) {
        sessionDaemon = &daemon;
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
