#pragma once
#include <functional>
#include <string>

#include "NewFileTool/Core/DarwinNotifier.h"

// Observes one notification by name and calls `onRing` for each delivery, from
// construction until stop() or destruction, whichever comes first. The notifier
// must outlive the listener.
class DarwinListener {
public:
    DarwinListener(DarwinNotifier& notifier, std::string name, std::function<void()> onRing);
    ~DarwinListener();
    DarwinListener(const DarwinListener&) = delete;
    DarwinListener& operator=(const DarwinListener&) = delete;

    const std::string& name() const { return name_; }
    // Ends the observation; the object stays but receives nothing more. Stopping
    // twice, or stopping and then destroying, is harmless.
    void stop();

private:
    DarwinNotifier& notifier_;
    std::string name_;
    std::function<void()> onRing_;
    DarwinNotifier::ObserverID id_ = 0;
    bool observing_ = false;
};
