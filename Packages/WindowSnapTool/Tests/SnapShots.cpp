// Saves pictures of Window snap's views in a folder, for a person to look at:
// status.png (the panel's status line and switch), main-off.png, main-on.png
// (one key held by another program) and main-no-window-manager.png, and fails
// when one of them is blank. Runs on any Qt platform, offscreen included (the
// ui lane runs it).
// The same pictures in Dutch and French go to its subfolders nl/ and fr/.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <cstdio>

#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/Views.h"
#include "ViewShots.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "window-snap-shots");
    if (!shots) return 2;
    const bool ok = ViewShots::inEachLanguage(*shots, [](const QDir& folder) {
        TestServices test;
        GlobalHotKey::BackendScope scope(&test.hotKeys);
        FakeWindowSystem windows;
        test.services.windowSystem = &windows;
        test.hotKeys.heldElsewhere.insert(FakeHotKeyBackend::combination(SnapShortcuts::defaults()[2].shortcut));
        WindowSnapTool tool(test.services, [] {});
        tool.start();

        bool ok = true;
        ok &= ViewShots::save(*adoptView(tool.makeMain()), folder, "main-off.png");
        tool.setOn(true);
        ok &= ViewShots::save(*ViewShots::panelRow(tool), folder, "status.png");
        ok &= ViewShots::save(*adoptView(tool.makeMain()), folder, "main-on.png");
        windows.trusted = false;
        ok &= ViewShots::save(*adoptView(tool.makeMain()), folder, "main-no-window-manager.png");
        tool.stop();
        return ok;
    });
    return ok ? 0 : 1;
}
