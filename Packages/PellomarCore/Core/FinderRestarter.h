#pragma once
#include <functional>

// Quits the file manager and has it start again, so that it loads the extension
// anew. On Linux NautilusRestarter asks Nautilus to quit and starts its service
// again; it never kills processes by name. `done` is called on the main thread
// with false when the file manager could not be restarted (not installed, say).
class FinderRestarter {
public:
    virtual ~FinderRestarter() = default;
    virtual void restart(std::function<void(bool restarted)> done) = 0;
};
