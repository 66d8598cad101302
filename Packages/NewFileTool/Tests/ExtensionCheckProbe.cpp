// The main program's extension check on its own, for the desktop test with a
// real file manager: checks once with the program's session-bus notifier and
// the installed-module test, prints the result's case name and exits 0 when
// it reads "working" (the extension answered the ping within 1.5 seconds).
//   extension-check-probe MODULE_FOLDER
#include <QCoreApplication>
#include <cstdio>

#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Linux/NautilusExtensionSettings.h"
#include "NewFileTool/Linux/SessionBusDarwinNotifier.h"
#include "PellomarCore/Linux/NautilusRestarter.h"
#include "PellomarCore/Linux/QtScheduler.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    SessionBusDarwinNotifier notifier;
    NautilusExtensionSettings settings(NautilusExtensionSettings::defaultFolders(), argv[1]);
    NautilusRestarter restarter;
    QtScheduler scheduler;
    ExtensionCheck check(notifier, settings, restarter, scheduler);
    auto done = check.changed.connect([&check] {
        if (check.result() == ExtensionCheck::Result::checking) return;
        std::printf("%s\n", ExtensionCheck::caseName(check.result()));
        std::fflush(stdout);
        QCoreApplication::exit(check.result() == ExtensionCheck::Result::working ? 0 : 1);
    });
    check.run();
    return QCoreApplication::exec();
}
