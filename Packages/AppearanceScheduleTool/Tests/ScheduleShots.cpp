// Saves pictures of the Appearance schedule's views in a folder, for a person
// to look at: status.png (the panel's status line and switch), main.png,
// settings.png, and problem.png (a failed change), and fails when one of them
// is blank. Runs on any Qt platform, offscreen included (the ui lane runs it).
// The same pictures in Dutch and French go to its subfolders nl/ and fr/.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QWidget>
#include <cstdio>

#include "PellomarCore/UI/Views.h"
#include "ScheduleToolFixture.h"
#include "ViewShots.h"

namespace {

using ViewShots::save;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "appearance-schedule-shots");
    if (!shots) return 2;
    const bool ok = ViewShots::inEachLanguage(*shots, [](const QDir& folder) {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));

        ScheduleToolFixture on;
        on.make().start();
        on.tool->controller().setOn(true);
        on.settle();
        bool ok = true;
        ok &= save(*ViewShots::panelRow(*on.tool), folder, "status.png");
        ok &= save(*adoptView(on.tool->makeMain()), folder, "main.png");
        ok &= save(*adoptView(on.tool->makeSettings()), folder, "settings.png");

        ScheduleToolFixture failing;
        failing.switcher.dark = true;
        failing.switcher.nextCode = -1;
        failing.make().start();
        failing.tool->controller().setOn(true);
        failing.settle();
        ok &= save(*ViewShots::panelRow(*failing.tool), folder, "problem.png");
        return ok;
    });
    return ok ? 0 : 1;
}
