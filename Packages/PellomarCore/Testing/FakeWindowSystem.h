#pragma once
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "PellomarCore/Core/WindowSystem.h"

// Rectangles in test failures.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

// A window system for tests: windows with frames that a test sets, a list of
// screens, a front window, and a record of every move asked for. A window can
// refuse moves (its frame stays) or vanish, and the fake can close windows.
class FakeWindowSystem final : public WindowSystem {
public:
    bool isTrusted() const override { return trusted; }
    std::optional<Window> focusedWindow() override { return front; }
    std::optional<Rect> frame(Window w) override {
        if (unreadable.count(w)) return std::nullopt;
        auto it = frames.find(w);
        if (it == frames.end()) return std::nullopt;
        return it->second;
    }
    std::vector<Screen> screens() override { return screenList; }
    std::string windowManagerName() override { return managerName; }
    bool setFrame(Window w, const Rect& f) override {
        if (onSetFrame) onSetFrame(w, f);
        if (!frames.count(w) || vanishBeforeWrite.count(w)) return false;
        moves.push_back({w, f});
        if (!refusing.count(w)) frames[w] = f;
        return true;
    }

    // The window system reports that a window is gone.
    void close(Window w) {
        frames.erase(w);
        if (front == w) front.reset();
        windowClosed.emit(w);
    }

    struct Move {
        Window window;
        Rect frame;
        bool operator==(const Move&) const = default;
    };
    bool trusted = true;
    std::optional<Window> front;
    std::map<Window, Rect> frames;  // window-system coordinates
    std::vector<Screen> screenList;
    std::string managerName;
    std::set<Window> unreadable;
    std::set<Window> refusing;
    std::set<Window> vanishBeforeWrite;
    std::vector<Move> moves;
    std::function<void(Window, const Rect&)> onSetFrame;  // sees the state at the moment of a write
};
