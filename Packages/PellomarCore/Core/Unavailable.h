#pragma once
#include "PellomarCore/Core/FinderRestarter.h"
#include "PellomarCore/Core/WindowSystem.h"

// Stand-ins for a session that offers no file manager to restart or no way to
// reach other programs' windows: the tool that asks then takes its failure
// path (the restart failed, the window cannot be moved).

// A file manager that cannot be restarted.
class NoFinderRestarter final : public FinderRestarter {
public:
    void restart(std::function<void(bool restarted)> done) override {
        if (done) done(false);
    }
    void isRunning(std::function<void(bool running)> answer) override {
        if (answer) answer(false);
    }
};

// Other programs' windows cannot be reached: not trusted, no window, no screen.
class NoWindowSystem final : public WindowSystem {
public:
    bool isTrusted() const override { return false; }
    std::optional<Window> focusedWindow() override { return std::nullopt; }
    std::optional<Rect> frame(Window) override { return std::nullopt; }
    std::vector<Screen> screens() override { return {}; }
    bool setFrame(Window, const Rect&) override { return false; }
};
