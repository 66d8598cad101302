#pragma once
#include <string>

#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/WindowSystem.h"

// The running window manager's name (WindowSystem::windowManagerName) as last
// read; empty without a window system or before the first read. Reading asks
// the X server, so a tool reads it when it makes a view that depends on it
// (a window manager may start after the program, or be replaced), and the
// view's texts take the kept value each time they are drawn. Main thread only.
class WindowManagerName {
public:
    // `windows` may be none: the name then stays empty. It outlives this.
    explicit WindowManagerName(WindowSystem* windows) : windows_(windows) {}

    const std::string& value() const { return name_; }
    // Reads the name again; `changed` fires when it differs from the kept one.
    void refresh();

    Signal<> changed;

private:
    WindowSystem* windows_;
    std::string name_;
};
