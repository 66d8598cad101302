#pragma once
#include <sys/types.h>

#include <QObject>
#include <string>
#include <vector>

#include "NewFileTool/Core/TerminalLauncher.h"
#include "PellomarCore/Core/Log.h"

// The user's terminal: the one the desktop's settings name (GNOME's
// default-applications terminal), else the system's x-terminal-emulator, else
// the first of a few common terminals found in PATH. It is started with an
// argument list holding only its own name and the folder as its working
// directory, so no part of the folder's name is ever read by a shell or as an
// option. Its exit status is collected on the main loop when it ends. Main
// thread only.
class DesktopTerminalLauncher final : public TerminalLauncher {
public:
    // `candidates`: programs tried in order after the desktop's choice (tests pass their own).
    explicit DesktopTerminalLauncher(std::vector<std::string> candidates = defaultCandidates(), bool askDesktop = true);
    ~DesktopTerminalLauncher() override;
    DesktopTerminalLauncher(const DesktopTerminalLauncher&) = delete;
    DesktopTerminalLauncher& operator=(const DesktopTerminalLauncher&) = delete;
    static std::vector<std::string> defaultCandidates();

    bool isAvailable() const override;
    bool open(const std::filesystem::path& folder) override;

    // The program that open() starts; empty when there is none.
    std::string program() const;

private:
    void reapWhenEnded(pid_t pid);

    std::vector<std::string> candidates_;
    bool askDesktop_;
    QObject reapers_;  // the watches of terminals still running
    Log log_{LogCategory::newFile};
};
