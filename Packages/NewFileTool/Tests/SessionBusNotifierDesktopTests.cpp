// Notifications over a private session bus (the desktop lane provides one).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <filesystem>

#include "ChildProcess.h"
#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {
std::string helper() {
    return siblingProgram("notification-ring");
}

ChildProcess spawn(std::vector<std::string> args, int stdoutFd = -1) {
    args.insert(args.begin(), helper());
    return ChildProcess(args, {.output = stdoutFd});
}

// Waits for the child while the event loop keeps running, so it can be answered.
int waitWhileRunning(ChildProcess& child) {
    return child.wait(std::chrono::milliseconds(20000), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); })
        .value_or(-1);
}
}  // namespace

TEST(SessionBusNotifier, ARingReachesListenersOfTheSameNameOnTheMainThread) {
    SessionBusNotifier receiver;
    ASSERT_TRUE(receiver.isConnected());
    // A second connection stands for the other deliverable.
    auto other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pellomar-other"));
    {
        SessionBusNotifier sender(other);
        ASSERT_TRUE(sender.isConnected());

        int first = 0, second = 0, wrongName = 0, selfHeard = 0;
        bool onMainThread = true;
        auto a = std::make_unique<CrossProcessListener>(receiver, RequestChannel::pong, [&] {
            ++first;
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        CrossProcessListener b(receiver, RequestChannel::pong, [&] { ++second; });
        CrossProcessListener c(receiver, RequestChannel::ping, [&] { ++wrongName; });
        CrossProcessListener own(sender, RequestChannel::pong, [&] { ++selfHeard; });

        RequestChannel::ring(RequestChannel::pong, sender);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1 && second == 1 && selfHeard == 1; }, 5000));
        EXPECT_TRUE(onMainThread);

        // Once per delivery: stop one listener, ring twice more.
        a->stop();
        RequestChannel::ring(RequestChannel::pong, sender);
        RequestChannel::ring(RequestChannel::pong, sender);
        ASSERT_TRUE(QTest::qWaitFor([&] { return second == 3 && selfHeard == 3; }, 5000));
        EXPECT_EQ(first, 1);
        EXPECT_EQ(wrongName, 0);
        a.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("pellomar-other"));
}

TEST(SessionBusNotifier, TwoProcessesRingEachOther) {
    SessionBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    int heard = 0;
    // The other process rings "ping" and waits for our "pong", like the extension check in reverse.
    CrossProcessListener listener(notifier, "org.pellomar.Kit.test.ping", [&] {
        ++heard;
        RequestChannel::ring("org.pellomar.Kit.test.pong", notifier);
    });
    ChildProcess other = spawn({"exchange", "org.pellomar.Kit.test.ping", "org.pellomar.Kit.test.pong"});
    ASSERT_TRUE(other.started());
    EXPECT_EQ(waitWhileRunning(other), 0) << "the other process heard our answer";
    EXPECT_EQ(heard, 1);
}

TEST(SessionBusNotifier, ASignalWhoseSenderCannotBeVouchedForIsDropped) {
    SessionBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    int heard = 0, marker = 0;
    CrossProcessListener listener(notifier, "org.pellomar.Kit.test.gone", [&] { ++heard; });
    CrossProcessListener markerListener(notifier, "org.pellomar.Kit.test.marker", [&] { ++marker; });

    // The sender posts and is gone before this process looks at its signal, so
    // the bus can no longer say which user it ran as.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ChildProcess sender = spawn({"post-and-exit", "org.pellomar.Kit.test.gone"}, fds[1]);
    ::close(fds[1]);
    ASSERT_TRUE(sender.started());
    ASSERT_EQ(sender.wait(), 0);  // no event processing meanwhile
    char buffer[256] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 1);
    const QString uniqueName = QString::fromLatin1(buffer, static_cast<int>(n)).trimmed();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QElapsedTimer timer;
    timer.start();
    while (bus->isServiceRegistered(uniqueName).value()) ASSERT_LT(timer.elapsed(), 5000) << "sender still on the bus";

    // Our own later ring is handled after the sender's signal: then we know.
    RequestChannel::ring("org.pellomar.Kit.test.marker", notifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker == 1; }, 5000));
    EXPECT_EQ(heard, 0);
}
