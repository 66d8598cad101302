/*
 * Drives the rewriting of changes that settings stores kept back. The constructor gives each store
 * a kept-change callback that posts start() to the scheduler, and start() arms a repeating timer.
 * Each tick tries every store's lock without waiting, and once all are written it stops the timer
 * and calls the written handler. finish() makes one last attempt, bounded by a deadline, and
 * leaves the timer running while keys remain.
 */
#include "PellomarCore/Core/KeptChangesWriter.h"

#include <algorithm>

KeptChangesWriter::KeptChangesWriter(Scheduler& scheduler, std::vector<FileDefaults*> stores)
    : scheduler_(scheduler), stores_(std::move(stores)) {
    for (FileDefaults* store : stores_) {
        // The callback may run on any thread, so it only posts; the weak pointer to self_ expires
        // with this object, so a post that runs after destruction does nothing.
        store->onKept([&scheduler, self = std::weak_ptr<KeptChangesWriter*>(self_)] {
            scheduler.post([self] {
                if (const auto writer = self.lock()) (*writer)->start();
            });
        });
        // A store that already holds kept changes starts the timer at once instead of waiting for
        // another onKept call.
        if (!store->keptKeys().empty()) start();
    }
}

KeptChangesWriter::~KeptChangesWriter() {
    // Clearing the callbacks keeps stores from posting on behalf of a destroyed writer.
    for (FileDefaults* store : stores_) store->onKept({});
}

void KeptChangesWriter::start() {
    // While the timer runs, a repeated kept notification keeps the same timer rather than stacking
    // a second one.
    if (!timer_.isActive()) timer_ = scheduler_.every(interval, [this] { tick(); });
}

void KeptChangesWriter::tick() {
    // writeKept sits on the left of && in the loop, so every store gets its try even after an
    // earlier one failed; any failure leaves the timer for the next tick.
    bool allWritten = true;
    // The lock is tried, never waited for: the tick runs on the main loop, and
    // the next one comes soon enough.
    for (FileDefaults* store : stores_) allWritten = store->writeKept(std::chrono::milliseconds(0)) && allWritten;
    if (!allWritten) return;
    timer_.reset();
    if (onWritten_) onWritten_();
}

std::vector<std::string> KeptChangesWriter::finish(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<std::string> kept;
    for (FileDefaults* store : stores_) {
        // Each store gets what is left of the shared deadline, clamped at zero: with 500 ms in all
        // and a first store taking 400 ms, the second waits at most 100 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (store->writeKept(std::max(left, std::chrono::milliseconds(0)))) continue;
        for (auto& key : store->keptKeys()) kept.push_back(std::move(key));
    }
    if (kept.empty()) timer_.reset();
    return kept;
}
