// Saves pictures of the Finder keys' views in a folder, for a person to look
// at: status.png and main.png while it waits for the permission, and
// status-on.png and main-on.png with the tap on, main-narrow.png at a narrow
// width; fails when one is blank.
// Runs on any Qt platform, offscreen included (the ui lane runs it).
//   finder-keys-shots <folder> [language]
#include <QApplication>
#include <QDir>
#include <chrono>

#include "FinderKeysToolFixture.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/Views.h"
#include "ViewShots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "finder-keys-shots");
    if (!shots) return 2;
    const QDir& folder = *shots;
    if (argc > 2) Localization::setLanguage(argv[2]);
    bool ok = true;

    FinderKeysToolFixture waiting;
    waiting.make().start();
    waiting.tool->controller().setOn(true);
    ok &= ViewShots::save(*ViewShots::panelRow(*waiting.tool), folder, "status.png");
    ok &= ViewShots::save(*adoptView(waiting.tool->makeMain()), folder, "main.png", QSize(560, 0));

    FinderKeysToolFixture on;
    on.probe.trusted = true;
    on.make().start();
    on.tool->controller().setOn(true);
    ok &= ViewShots::save(*ViewShots::panelRow(*on.tool), folder, "status-on.png");
    ok &= ViewShots::save(*adoptView(on.tool->makeMain()), folder, "main-on.png", QSize(560, 0));
    // As narrow as the main window's page may be: the key table's columns keep readable widths.
    ok &= ViewShots::save(*adoptView(on.tool->makeMain()), folder, "main-narrow.png", QSize(400, 0));
    return ok ? 0 : 1;
}
