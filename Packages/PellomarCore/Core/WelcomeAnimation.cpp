/*
 * Runs the welcome animation as a chain of one-shot timers: reveal reschedules itself until all
 * tiles show, then hands over to highlight, which loops.
 */
#include "PellomarCore/Core/WelcomeAnimation.h"

void WelcomeAnimation::start() {
    stop();
    shown_ = 0;
    current_ = 0;
    bounce_ = 0;
    // Emitted before the empty-count check, so views reset to an empty row even when there are no
    // tools.
    changed.emit();
    if (count_ == 0) return;
    if (reduceMotion_) {
        shown_ = count_;
        changed.emit();
        highlight();
        return;
    }
    reveal();
}

void WelcomeAnimation::stop() {
    timer_.reset();
}

void WelcomeAnimation::reveal() {
    ++shown_;
    changed.emit();
    if (shown_ < count_) {
        timer_ = scheduler_.after(revealStep, [this] { reveal(); });
    } else {
        timer_ = scheduler_.after(revealStep, [this] { highlight(); });
    }
}

void WelcomeAnimation::highlight() {
    ++bounce_;
    changed.emit();
    timer_ = scheduler_.after(highlightStep, [this] {
        current_ = (current_ + 1) % count_;
        highlight();
    });
}
