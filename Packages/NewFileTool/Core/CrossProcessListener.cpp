/*
 * Ties one observation to the object's lifetime: the constructor registers a handler forwarding to
 * onRing, and stop, which the destructor also calls, removes it once.
 */
#include "NewFileTool/Core/CrossProcessListener.h"

CrossProcessListener::CrossProcessListener(CrossProcessNotifier& notifier, std::string name, std::function<void()> onRing)
    : notifier_(notifier), name_(std::move(name)), onRing_(std::move(onRing)) {
    id_ = notifier_.addObserver(name_, [this] {
        if (onRing_) onRing_();
    });
    observing_ = true;
}

CrossProcessListener::~CrossProcessListener() {
    stop();
}

void CrossProcessListener::stop() {
    // Makes a second stop, or the destructor after stop, a no-op.
    if (!observing_) return;
    observing_ = false;
    notifier_.removeObserver(id_);
}
