// The problem report's mail on a real desktop: a mail program registered for
// "mailto" links through mimeapps.list receives the report's link as it was made.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <fstream>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Linux/XdgWorkspace.h"
#include "PellomarCore/UI/ReportProblemWindowController.h"
#include "TempDir.h"
#include "WindowTestTools.h"

namespace {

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

    WindowTools tools;
    tools.enableOnly({"shelf"});
    ReportProblemWindowController report(*tools.registry, workspace);
    report.show();
    QTest::mouseClick(report.view()->openMailButton(), Qt::LeftButton);
    EXPECT_FALSE(report.window()->isVisible()) << "the window closes once the mail program is asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(received); }, 15000));

    const QUrl url(QString::fromStdString(FileSystem::readFile(received, 1 << 20).value_or("")));
    EXPECT_EQ(url.scheme(), "mailto");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString().rfind("Pellomar Kit ", 0), 0u);
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith("Describe what happened:\n\n\n\n---\nPellomar Kit ")) << body.toStdString();
    EXPECT_TRUE(body.contains("- shelf: on")) << body.toStdString();
}

}  // namespace
