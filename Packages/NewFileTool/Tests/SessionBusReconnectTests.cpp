// The session-bus notifier over a bus daemon of the test's own, killed and
// started again at the same address, as when the desktop's session bus dies
// and comes back: the loss shows at once, in the notifier and in the extension
// check's status, and the notifier connects again by itself, so that rings
// from the extension's side are delivered again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <functional>

#include "BusDaemon.h"
#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Core/Unavailable.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "PellomarCore/Core/Unavailable.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "TempDir.h"

namespace {

// The extension's side: a connection of its own that rings once, and stays
// until `delivered` holds (the receiver asks the bus who sent it), at most 5 s.
bool ringFromElsewhere(const QString& address, const std::function<bool()>& delivered) {
    static int n = 0;
    const QString name = QStringLiteral("pellomar-test-ringer-%1").arg(++n);
    bool ok = false;
    {
        QDBusConnection ringer = QDBusConnection::connectToBus(address, name);
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(SessionBusNotifier::path),
                                                         QString::fromLatin1(SessionBusNotifier::interface),
                                                         QString::fromLatin1(SessionBusNotifier::member));
        signal << QString::fromLatin1(RequestChannel::finderRequest);
        ok = ringer.isConnected() && ringer.send(signal) && QTest::qWaitFor(delivered, 5000);
    }
    QDBusConnection::disconnectFromBus(name);
    return ok;
}

// An extension that is installed, as far as the check can tell.
class InstalledExtension final : public FinderExtensionSettings {
public:
    bool isExtensionEnabled() const override { return true; }
    void showExtensionManagementInterface() override {}
};

}  // namespace

TEST(SessionBusReconnect, ALostBusShowsAtOnceAndTheNotifierConnectsAgainWhenItIsBack) {
    TempDir dir;
    BusDaemon daemon(dir / "bus");
    ASSERT_TRUE(daemon.start());
    const QString address = daemon.address();
    // The program's way of taking the bus: a fresh connection each time the last one was lost.
    SessionBusNotifier notifier(ReconnectingBus(ReconnectingBus::Opener([address] {
        static int n = 0;
        return QDBusConnection::connectToBus(address, QStringLiteral("pellomar-test-notifier-%1").arg(++n));
    })));
    int rings = 0;
    CrossProcessListener listener(notifier, RequestChannel::finderRequest, [&] { ++rings; });
    int changes = 0;
    Subscription counted = notifier.connectionChanged.connect([&] { ++changes; });
    QtScheduler scheduler;
    InstalledExtension settings;
    NoFinderRestarter restarter;  // Files reads as not running: the check needs no file manager
    ExtensionCheck check(notifier, settings, restarter, scheduler);
    check.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return check.result() == ExtensionCheck::Result::fileManagerNotRunning; }, 5000));

    ASSERT_TRUE(ringFromElsewhere(address, [&] { return rings == 1; }));

    daemon.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifier.isConnected(); }, 5000)) << "the loss went unnoticed";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(check.result(), ExtensionCheck::Result::disconnected);
    EXPECT_EQ(check.statusText(), "Files cannot reach Pellomar Kit: no session bus");

    ASSERT_TRUE(daemon.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.isConnected(); }, 10000)) << "never connected again";
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.result() == ExtensionCheck::Result::fileManagerNotRunning; }, 5000));
    EXPECT_TRUE(ringFromElsewhere(address, [&] { return rings == 2; })) << "rings are not delivered after the bus came back";
}
