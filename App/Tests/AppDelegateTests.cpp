#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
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

// The real tool list: the Appearance schedule is its last entry, and building
// it starts nothing, arms nothing and stores nothing, also over services that
// offer no watchers, no local time and no appearance of their own.
TEST(AppDelegate, TheToolListEndsWithTheAppearanceScheduleAndBuildingItStartsNothing) {
    TestServices test;
    auto tools = AppDelegate::tools(test.services);
    ASSERT_FALSE(tools.empty());
    EXPECT_EQ(tools.back()->id(), "appearanceSchedule");
    EXPECT_EQ(tools.back()->category(), ToolCategory::system);
    test.scheduler.runPending();
    EXPECT_EQ(test.scheduler.activeTimers(), 0u);
    for (const auto& [key, value] : test.standardDefaults.snapshot()) {
        EXPECT_NE(key.rfind("appearanceSchedule.", 0), 0u) << key << " was written";
    }
    EXPECT_EQ(tools.back()->diagnosticDetail(), "off");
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

TEST(AppDelegate, TheToolListHoldsKeepAwakeBuiltOverTheServices) {
    TestServices services;
    auto tools = AppDelegate::tools(services.services);
    auto it = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t->id() == "keepAwake"; });
    ASSERT_NE(it, tools.end());
    EXPECT_EQ((*it)->category(), ToolCategory::system);
    EXPECT_EQ((*it)->menuBarIndicator(), MenuBarIndicator::none);             // off at every launch
    EXPECT_TRUE(services.standardDefaults.contains("keepAwake.watchedApp"));  // its options live in the standard store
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
