#pragma once
#include <gio/gio.h>

#include <string>

#include "FinderExtension/Core/ProgramLauncher.h"
#include "PellomarCore/Core/Log.h"

// Starts the main program through its desktop entry when its well-known name
// on the session bus has no owner. The question to the bus is asked without
// blocking; the program is started from the answer. The program is a tray
// program: started this way it opens no window. Without a bus the program is
// started anyway: its single-instance guard keeps a second copy from staying.
// A program installed in a folder of its own has no desktop entry the desktop
// knows of: then the program file beside the module's folder is started.
class GioProgramLauncher final : public ProgramLauncher {
public:
    // Takes a reference on `connection`, which may be null.
    GioProgramLauncher(GDBusConnection* connection, std::string busName, std::string desktopEntryID, std::string fallbackProgram);
    ~GioProgramLauncher() override;
    GioProgramLauncher(const GioProgramLauncher&) = delete;
    GioProgramLauncher& operator=(const GioProgramLauncher&) = delete;

    void launchIfNotRunning() override;

private:
    static void onOwner(GObject* source, GAsyncResult* result, gpointer self);
    void launch();

    GDBusConnection* connection_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::string busName_;
    std::string desktopEntryID_;
    std::string fallbackProgram_;
    Log log_{LogCategory::finderExtension};
};
