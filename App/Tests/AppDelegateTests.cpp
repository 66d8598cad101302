#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

#include "App/AppDelegate.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/TerminationSignals.h"
#include "PellomarCore/Testing/FakeTool.h"
#include "PellomarCore/Testing/TestServices.h"

namespace {

// The program's ten tools as fakes, with the shared store the test can seed.
struct FakeProgram {
    TestServices services;
    std::map<std::string, FakeTool*> fakes;
    std::unique_ptr<AppDelegate> delegate;

    explicit FakeProgram(std::initializer_list<const char*> disabled = {}) {
        for (auto id : disabled) services.sharedDefaults.set(ToolRegistry::enabledKey(id), false);
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services{services.services, makeProgramTools(fakes)});
    }
};

TEST(AppDelegate, NothingStartsBeforeLaunchAndDisabledToolsNeverStart) {
    FakeProgram program({"keepAwake"});
    for (const auto& [id, tool] : program.fakes) EXPECT_EQ(tool->starts, 0) << id;
    program.delegate->applicationDidFinishLaunching();
    for (const auto& [id, tool] : program.fakes) EXPECT_EQ(tool->starts, id == "keepAwake" ? 0 : 1) << id;
    program.delegate->applicationWillTerminate();
}

TEST(AppDelegate, SigtermQuitsThroughTheQuitPathStoppingEachToolOnce) {
    FakeProgram program({"windowSnap"});
    program.delegate->applicationDidFinishLaunching();
    TerminationSignals signals([&] { program.delegate->terminate(); });
    ::raise(SIGTERM);
    // The signal arrives as an event of the loop and stops the running tools.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.fakes["shelf"]->stops == 1; }, 5000));
    program.delegate->terminate();  // a second request (the Quit command) changes nothing
    for (const auto& [id, tool] : program.fakes) EXPECT_EQ(tool->stops, id == "windowSnap" ? 0 : 1) << id;
}

// The real program: a second start hands over to the first and ends; SIGTERM ends the first cleanly.
TEST(Program, SecondStartHandsOverAndSigtermEndsCleanly) {
    const QString exe = QCoreApplication::applicationDirPath() + "/pellomar-kit";
    ASSERT_TRUE(QFile::exists(exe));
    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString socket = SingleInstance(QStringLiteral("instance")).socketPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) << socket.toStdString();

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().contains("already running"));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();  // SIGTERM
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
}

}  // namespace
