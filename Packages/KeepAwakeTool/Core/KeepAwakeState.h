#pragma once
#include <chrono>
#include <string>
#include <variant>

#include "KeepAwakeTool/Core/WatchedApp.h"

// Why the computer is kept awake, if it is: until a moment, while an
// application runs, not at all, or until turned off.
struct KeepAwakeState {
    struct Until {
        std::chrono::system_clock::time_point date;
        bool operator==(const Until&) const = default;
    };
    struct WhileRunning {
        WatchedApp app;
        bool operator==(const WhileRunning&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    struct Indefinitely {
        bool operator==(const Indefinitely&) const = default;
    };

    std::variant<Until, WhileRunning, Off, Indefinitely> value = Off{};
    bool operator==(const KeepAwakeState&) const = default;

    static KeepAwakeState off() { return {Off{}}; }
    static KeepAwakeState indefinitely() { return {Indefinitely{}}; }
    static KeepAwakeState until(std::chrono::system_clock::time_point date) { return {Until{date}}; }
    static KeepAwakeState whileRunning(WatchedApp app) { return {WhileRunning{std::move(app)}}; }
    bool isOff() const { return std::holds_alternative<Off>(value); }
};

// What went wrong with the last attempt to start: the chosen application is
// not running (its name), or the desktop refused to keep the computer awake.
struct KeepAwakeProblem {
    struct AppNotRunning {
        std::string name;
        bool operator==(const AppNotRunning&) const = default;
    };
    struct Refused {
        bool operator==(const Refused&) const = default;
    };

    std::variant<AppNotRunning, Refused> value;
    bool operator==(const KeepAwakeProblem&) const = default;

    static KeepAwakeProblem appNotRunning(std::string name) { return {AppNotRunning{std::move(name)}}; }
    static KeepAwakeProblem refused() { return {Refused{}}; }
};

// A time of day, stored as minutes since midnight (hour × 60 + minute).
struct KeepAwakeTime {
    int hour = 17;
    int minute = 0;
    bool operator==(const KeepAwakeTime&) const = default;
    int minutes() const { return hour * 60 + minute; }
};
