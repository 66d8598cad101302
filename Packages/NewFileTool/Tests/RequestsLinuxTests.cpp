// The Linux forms of the request channel's ports, without a desktop: no session
// bus (scripts/test-env points the bus address at nothing), Qt offscreen.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <fstream>

#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Linux/NautilusExtensionSettings.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "PellomarCore/Linux/NautilusRestarter.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SessionBusNotifierWithoutBus, SaysSoOnceAndRequestsStayInTheQueue) {
    std::vector<std::string> lines;
    Log::setSink([&](const LogRecord& r) { lines.push_back(r.message); });
    {
        // A connection of this test's own, so what other tests logged about the default one does not count.
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("pellomar-test-no-bus"));
        SessionBusNotifier first(bus);
        SessionBusNotifier second(bus);
        EXPECT_FALSE(first.isConnected());
        EXPECT_FALSE(second.isConnected());
        int heard = 0;
        CrossProcessListener listener(first, RequestChannel::finderRequest, [&] { ++heard; });

        // Sending still queues the request; only the ring is lost.
        ScopedXdgHome home;
        const FinderRequest request{FinderRequest::OpenTerminal{}, "/tmp", FinderRequest::Date{10}};
        EXPECT_FALSE(RequestChannel::send(request, first));
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(RequestChannel::queue()->drain(Clock::TimePoint{std::chrono::seconds{978'307'200 + 10}}),
                  std::vector<FinderRequest>{request});
    }
    Log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No session bus"), std::string::npos) << lines[0];
}

TEST(NautilusExtensionSettings, IsOnWhenTheModuleIsInAnExtensionFolder) {
    TempDir dir;
    const fs::path system = dir / "extension-4", local = dir / "other";
    fs::create_directories(system);
    fs::create_directories(local);
    NautilusExtensionSettings settings({system, local}, dir.path());
    EXPECT_FALSE(settings.isExtensionEnabled());

    fs::create_directory(local / NautilusExtensionSettings::moduleFileName);  // a folder is no module
    EXPECT_FALSE(settings.isExtensionEnabled());
    std::ofstream(dir / "built.so") << "module";
    fs::create_symlink(dir / "built.so", system / NautilusExtensionSettings::moduleFileName);
    EXPECT_TRUE(settings.isExtensionEnabled()) << "a link to the module, as packages install it";
    fs::remove(dir / "built.so");
    EXPECT_FALSE(settings.isExtensionEnabled()) << "a dangling link";
    EXPECT_FALSE(NautilusExtensionSettings({dir / "missing"}, dir.path()).isExtensionEnabled());
}

// Without a session bus nothing can answer, and the check says why.
TEST(ExtensionCheckWithoutBus, ReportsTheMissingBus) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    SessionBusNotifier notifier;
    TempDir dir;
    std::ofstream(dir / NautilusExtensionSettings::moduleFileName) << "module";
    NautilusExtensionSettings settings({dir.path()}, dir.path());
    NautilusRestarter restarter(QStringLiteral("pellomar-test-no-such-file-manager"));
    ExtensionCheck check(notifier, settings, restarter, scheduler);
    check.run();
    scheduler.advance(ExtensionCheck::pongTimeout);
    EXPECT_EQ(check.result(), ExtensionCheck::Result::disconnected);
}
