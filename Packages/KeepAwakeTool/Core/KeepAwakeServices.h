#pragma once

class PowerAssertionProvider;
class RunningAppsProvider;

// What only the Keep awake tool uses, filled by the composition root (Linux:
// DBusPowerAssertions, RunningX11Apps) and by tests with fakes. A member left
// none is replaced by the tool: every request refused, no application running.
struct KeepAwakeServices {
    PowerAssertionProvider* powerAssertions = nullptr;  // the desktop's inhibitors
    const RunningAppsProvider* runningApps = nullptr;   // the applications that run now
};
