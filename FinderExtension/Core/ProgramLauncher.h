#pragma once

// Starts the main program when it is not running, so that a request the
// extension just queued is carried out: the program drains the queue when its
// New file tool starts. The program starts in the background, without a window.
// The answer comes later (if at all); its outcome is not reported.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual void launchIfNotRunning() = 0;
};
