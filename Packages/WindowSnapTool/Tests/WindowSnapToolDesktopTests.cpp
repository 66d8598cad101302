#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Testing/TestServices.h"
#include "SnapDesktop.h"
#include "WindowSnapTool/Linux/XcbWindowSystem.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"

namespace {
using namespace SnapDesktop;

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The tool over the real hot keys and windows of the private desktop.
class SnapToolOnDesktop : public ::testing::Test {
protected:
    void SetUp() override { test.services.windowSystem = &windows; }
    // Loads the window manager's configuration again, with or without its own
    // bindings of Ctrl+Alt and the arrows (desktop switching, by default).
    static bool windowManagerKeepsArrows(bool keeps) {
        const QString file = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("openbox/rc.xml"));
        if (keeps) {
            QFile::remove(file);
        } else {
            QFile system(QStringLiteral("/etc/xdg/openbox/rc.xml"));
            if (!system.open(QIODevice::ReadOnly)) return false;
            QString xml = QString::fromUtf8(system.readAll());
            xml.remove(QRegularExpression(QStringLiteral("<keybind key=\"C-A-(Left|Right|Up|Down)\">.*?</keybind>"),
                                          QRegularExpression::DotMatchesEverythingOption));
            QDir().mkpath(QFileInfo(file).path());
            QFile own(file);
            if (!own.open(QIODevice::WriteOnly) || own.write(xml.toUtf8()) < 0) return false;
        }
        return run(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")});
    }
    void makeTool() {
        tool = std::make_unique<WindowSnapTool>(test.services, [this] { ++beeps; });
        tool->setOn(true);
    }
    // Starts the tool until all four keys are held (the window manager lets go
    // of its own bindings a moment after it reloads).
    bool startHoldingAllKeys() {
        return QTest::qWaitFor(
            [&] {
                tool->stop();
                tool->start();
                return tool->takenShortcuts().empty();
            },
            5000);
    }
    static bool press(const char* keys) {
        return run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
    }
    bool settlesAt(xcb_window_t window, const Box& expected) {
        return QTest::qWaitFor([&] { return frameOf(window) == expected; }, 5000);
    }

    TestServices test;
    XcbHotKeyBackend keys;
    GlobalHotKey::BackendScope scope{&keys};
    XcbWindowSystem windows;
    int beeps = 0;
    std::unique_ptr<WindowSnapTool> tool;
};

TEST_F(SnapToolOnDesktop, TheWindowManagersOwnBindingsShowAsTaken) {
    ASSERT_TRUE(windowManagerKeepsArrows(true));
    makeTool();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tool->stop();
            tool->start();
            return tool->takenShortcuts().size() == 4;
        },
        5000));
    EXPECT_EQ(tool->diagnosticDetail(), "on: true, accessibility: true, taken shortcuts: 4");
    tool->stop();
    EXPECT_TRUE(tool->takenShortcuts().empty());
}

TEST_F(SnapToolOnDesktop, TheHotKeysSnapARealWindowAndPutItBack) {
    ASSERT_TRUE(windowManagerKeepsArrows(false));
    makeTool();
    ASSERT_TRUE(startHoldingAllKeys());
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    const Box before = *frameOf(target.window);

    ASSERT_TRUE(press("ctrl+alt+Left"));
    EXPECT_TRUE(settlesAt(target.window, (Box{0, 24, 640, 776})));
    ASSERT_TRUE(press("ctrl+alt+Right"));
    EXPECT_TRUE(settlesAt(target.window, (Box{640, 24, 640, 776})));
    ASSERT_TRUE(press("ctrl+alt+Up"));
    EXPECT_TRUE(settlesAt(target.window, (Box{0, 24, 1280, 776})));
    ASSERT_TRUE(press("ctrl+alt+Down"));
    EXPECT_TRUE(settlesAt(target.window, before));
    EXPECT_EQ(beeps, 0);
    windowManagerKeepsArrows(true);
}

}  // namespace
