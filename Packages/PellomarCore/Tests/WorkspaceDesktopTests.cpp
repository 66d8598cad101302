// The problem report's mail on a real desktop: a mail program registered for
// "mailto" links through mimeapps.list receives the report's link as it was
// made, also when the desktop's tools are slow to name it, and the text is on
// the clipboard whatever the handler does. And Settings under a
// real window manager: opened while the shelf shows, it comes in front of it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <fstream>

#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"
#include "PellomarCore/Linux/XdgWorkspace.h"
#include "PellomarCore/UI/ReportProblemWindowController.h"
#include "PellomarCore/UI/SettingsWindowController.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WindowTestTools.h"

namespace {

// The longest the main thread went without turning while it ran.
class MainThreadGaps {
public:
    MainThreadGaps() {
        QObject::connect(&ticker_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
        since_.start();
        ticker_.start(10);
    }
    qint64 longestMs() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer ticker_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

TEST(XdgWorkspace, TheReportsMailGoesToTheRegisteredMailProgram) {
    // A mail program installed on the machine would answer for "mailto" too.
    const ScopedXdgSystemDirs systemDirs;
    XdgWorkspace workspace;
    EXPECT_FALSE(workspace.hasHandler("mailto")) << "a fresh desktop has no mail program";
    EXPECT_FALSE(workspace.hasHandler("mailto; touch /tmp/x")) << "only plain schemes are asked about";

    // A fake mail program that writes the link it is given into a file.
    const auto config = FileSystem::configHome();
    const auto data = FileSystem::dataHome();
    const auto received = data / "received-mail";
    const auto script = data / "fake-mail";
    std::filesystem::create_directories(data / "applications");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received.string() << ".part' && mv '" << received.string()
                          << ".part' '" << received.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(data / "applications" / "fake-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake mail\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop\n";
    ASSERT_TRUE(workspace.hasHandler("mailto"));

    // The desktop's tool as a busy machine runs it: 4 s before it answers.
    const QString realTool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    ASSERT_FALSE(realTool.isEmpty());
    const auto slowBin = data / "slow-bin";
    std::filesystem::create_directories(slowBin);
    std::ofstream(slowBin / "xdg-mime") << "#!/bin/sh\nsleep 4\nexec '" << realTool.toStdString() << "' \"$@\"\n";
    std::filesystem::permissions(slowBin / "xdg-mime", std::filesystem::perms::owner_all);
    std::optional<ScopedEnv> slowPath(std::in_place, "PATH", slowBin.string() + ':' + qgetenv("PATH").toStdString());

    WindowTools tools;
    tools.enableOnly({"shelf"});
    QtScheduler scheduler;
    WorkerThread background;
    ReportProblemWindowController report(*tools.registry, workspace, scheduler, &background);
    report.show();
    MainThreadGaps gaps;
    QTest::mouseClick(report.view()->openMailButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !report.view()->note().isEmpty(); }, 15000))
        << "the note tells once the mail program is asked";
    EXPECT_LT(gaps.longestMs(), 500) << "the main thread waited for the desktop's answer";
    EXPECT_TRUE(report.window()->isVisible()) << "the window stays until the user closes it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(received); }, 20000));
    slowPath.reset();

    const QUrl url(QString::fromStdString(FileSystem::readFile(received, 1 << 20).value_or("")));
    EXPECT_EQ(url.scheme(), "mailto");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString().rfind("Pellomar Kit ", 0), 0u);
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith("Describe what happened:\n\n\n\n---\nPellomar Kit ")) << body.toStdString();
    EXPECT_TRUE(body.contains("- Shelf: in use")) << body.toStdString();

    // A handler that takes nothing, as the desktop's chooser of a preferred
    // program does when the user cancels it: the report is on the clipboard
    // all the same, for any other program to paste.
    std::filesystem::remove(received);
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    report.show();
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(report.view()->openMailButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !report.view()->note().isEmpty(); }, 15000));
    EXPECT_TRUE(report.window()->isVisible());
    // Read by another program while this one's event loop serves the clipboard.
    QProcess paste;
    paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 10000));
    const QString pasted = QString::fromUtf8(paste.readAllStandardOutput());
    EXPECT_TRUE(pasted.startsWith("Pellomar Kit ")) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains("- Shelf: in use")) << pasted.toStdString();
}

TEST(SettingsWindowDesktop, OpenedWhileTheShelfShowsItComesInFrontOfIt) {
    // A window kept above the others, as the shelf is.
    QWidget shelf(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    shelf.resize(300, 380);
    shelf.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shelf));

    WindowTools tools;
    FakeLoginItem login;
    FakeWorkspace workspace;
    NotificationCenter notifications;
    SettingsWindowController settings(*tools.registry, SettingsServices{login, workspace, nullptr, {}}, notifications);
    settings.show("general");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.window()));
    xcb_connection_t* connection = X11Support::connection();
    ASSERT_NE(connection, nullptr);
    // The window manager's stacking order, bottom first.
    const auto place = [&](const QWidget& window) {
        const auto order = X11Windows::stacking(connection);
        const auto it = std::find(order.begin(), order.end(), static_cast<xcb_window_t>(window.winId()));
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return place(shelf) >= 0 && place(*settings.window()) > place(shelf); }, 5000))
        << "settings at " << place(*settings.window()) << ", the shelf at " << place(shelf);
    EXPECT_TRUE(QTest::qWaitForWindowActive(settings.window()));
}

}  // namespace
