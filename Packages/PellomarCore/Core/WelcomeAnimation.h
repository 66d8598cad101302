#pragma once
#include <cstddef>

#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// The first-run welcome page's animation: the tools' tiles appear one by one,
// then the highlight moves on to the next tool every 2.4 seconds and the
// highlighted tile bounces. With reduce motion all tiles appear at once; the
// highlight still moves. Runs while the page is shown; stopping ends it, and
// starting again replays it from an empty row.
class WelcomeAnimation {
public:
    static constexpr Scheduler::Duration revealStep = std::chrono::milliseconds(160);
    static constexpr Scheduler::Duration highlightStep = std::chrono::milliseconds(2400);

    WelcomeAnimation(Scheduler& scheduler, std::size_t toolCount, bool reduceMotion)
        : scheduler_(scheduler), count_(toolCount), reduceMotion_(reduceMotion) {}

    void start();
    void stop();

    std::size_t shown() const { return shown_; }
    std::size_t current() const { return current_; }
    int bounce() const { return bounce_; }
    bool reduceMotion() const { return reduceMotion_; }

    Signal<> changed;

private:
    void reveal();
    void highlight();

    Scheduler& scheduler_;
    std::size_t count_;
    bool reduceMotion_;
    std::size_t shown_ = 0;
    std::size_t current_ = 0;
    int bounce_ = 0;
    Scheduler::Timer timer_;
};
