#pragma once
#include <functional>

// Quits the file manager and has it start again, so that it loads the extension
// anew. On Linux NautilusRestarter asks Nautilus to quit and starts it again
// with a window, which keeps it running; it never kills processes by name.
// `done` is called on the main thread with false when the file manager could
// not be restarted (not installed, say). Restarting a file manager that is not
// running starts it.
class FinderRestarter {
public:
    virtual ~FinderRestarter() = default;
    virtual void restart(std::function<void(bool restarted)> done) = 0;
    // Whether the file manager is running now; answered on the main thread,
    // false when that cannot be told.
    virtual void isRunning(std::function<void(bool running)> answer) = 0;
};
