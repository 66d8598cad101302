// The main program's extension check on its own, for the desktop test with a
// real file manager: checks once with the program's session-bus notifier and
// the installed-module test, prints the result's case name and exits 0 when
// it reads "working" (the extension answered the ping within 1.5 seconds).
// With --fix, a result that offers a fix (Open Files, Restart Files) is fixed
// as the button on New file's page does, and the check that follows is
// printed and decides.
//   extension-check-probe MODULE_FOLDER [--fix]
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <utility>

#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Linux/NautilusExtensionSettings.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "PellomarCore/Linux/NautilusRestarter.h"
#include "PellomarCore/Linux/QtScheduler.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    SessionBusNotifier notifier;
    NautilusExtensionSettings settings(NautilusExtensionSettings::defaultFolders(), argv[1]);
    NautilusRestarter restarter;
    QtScheduler scheduler;
    ExtensionCheck check(notifier, settings, restarter, scheduler);
    bool fix = argc > 2 && std::strcmp(argv[2], "--fix") == 0;
    auto done = check.changed.connect([&check, &fix] {
        if (check.result() == ExtensionCheck::Result::checking) return;
        std::printf("%s\n", ExtensionCheck::caseName(check.result()));
        std::fflush(stdout);
        if (std::exchange(fix, false) && check.fixButtonTitle()) return check.fix();
        QCoreApplication::exit(check.result() == ExtensionCheck::Result::working ? 0 : 1);
    });
    check.run();
    return QCoreApplication::exec();
}
