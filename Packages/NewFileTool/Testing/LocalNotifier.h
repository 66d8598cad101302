#pragma once
#include <string>
#include <vector>

#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/CrossProcessObservers.h"

// Notifications that stay inside this process: a post calls the observers of its
// name at once, on the caller's thread (the main thread), in the order they were
// added. It also records every posted name, so tests can see what was rung.
// Stands in for the session-bus notifier in tests and wherever both ends live
// in one process.
class LocalNotifier final : public CrossProcessNotifier {
public:
    void post(const std::string& name) override;
    ObserverID addObserver(const std::string& name, Handler handler) override;
    void removeObserver(ObserverID id) override;

    // Stands for a bus that goes away and comes back: while not connected,
    // posts are recorded but not delivered.
    bool isConnected() override { return connected_; }
    void setConnected(bool connected) {
        if (connected_ == connected) return;
        connected_ = connected;
        connectionChanged.emit();
    }

    // Every name posted so far, in order.
    const std::vector<std::string>& posted() const { return posted_; }
    // Number of live observations of `name`.
    std::size_t observerCount(const std::string& name) const { return observers_.count(name); }
    // Number of live observations of any name.
    std::size_t observerCount() const { return observers_.count(); }

private:
    CrossProcessObservers observers_;
    std::vector<std::string> posted_;
    bool connected_ = true;
};
