#pragma once
#include <functional>
#include <string>

#include "NewFileTool/Core/CrossProcessNotifier.h"

// Observes one notification by name and calls `onRing` for each delivery, from
// construction until stop() or destruction, whichever comes first. The notifier
// must outlive the listener.
class CrossProcessListener {
public:
    CrossProcessListener(CrossProcessNotifier& notifier, std::string name, std::function<void()> onRing);
    ~CrossProcessListener();
    CrossProcessListener(const CrossProcessListener&) = delete;
    CrossProcessListener& operator=(const CrossProcessListener&) = delete;

    const std::string& name() const { return name_; }
    // Ends the observation; the object stays but receives nothing more. Stopping
    // twice, or stopping and then destroying, is harmless.
    void stop();

private:
    CrossProcessNotifier& notifier_;
    std::string name_;
    std::function<void()> onRing_;
    CrossProcessNotifier::ObserverID id_ = 0;
    bool observing_ = false;
};
