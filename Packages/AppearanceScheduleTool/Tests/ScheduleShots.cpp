// Saves pictures of the Appearance schedule's views in a folder, for a person
// to look at: status.png (the panel's status line and switch), main.png,
// settings.png, problem.png (a failed change), and apps-only.png and
// apps-only-main.png (a desktop whose theme does not follow), and fails when one of them
// is blank. Runs on any Qt platform, offscreen included (the ui lane runs it).
// The same pictures in Dutch and French go to its subfolders nl/ and fr/.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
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
        qputenv("LC_ALL", "en_GB.UTF-8");  // times as a 24-hour locale writes them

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

        // A desktop whose theme does not follow: what the status and the page say there.
        ScheduleToolFixture partial;
        partial.switcher.reachNow = AppearanceSwitching::Reach::appsOnly;
        partial.make().start();
        partial.tool->controller().setOn(true);
        partial.settle();
        ok &= save(*ViewShots::panelRow(*partial.tool), folder, "apps-only.png");
        ok &= save(*adoptView(partial.tool->makeMain()), folder, "apps-only-main.png");
        return ok;
    });
    return ok ? 0 : 1;
}
