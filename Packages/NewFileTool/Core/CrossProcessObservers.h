#pragma once
#include <map>
#include <memory>
#include <string>

#include "NewFileTool/Core/CrossProcessNotifier.h"

// The observers of a notifier, by name: what every CrossProcessNotifier keeps and how
// it calls them. Handlers may add or remove observers while they run: a
// delivery calls the observers present when it began, skipping any removed
// meanwhile, in the order they were added.
class CrossProcessObservers {
public:
    CrossProcessNotifier::ObserverID add(const std::string& name, CrossProcessNotifier::Handler handler);
    void remove(CrossProcessNotifier::ObserverID id) { observers_.erase(id); }
    void deliver(const std::string& name);
    std::size_t count(const std::string& name) const;
    std::size_t count() const { return observers_.size(); }

private:
    struct Observer {
        std::string name;
        std::shared_ptr<CrossProcessNotifier::Handler> handler;  // alive while it runs, even if it removes itself
    };
    std::map<CrossProcessNotifier::ObserverID, Observer> observers_;
    CrossProcessNotifier::ObserverID nextID_ = 1;
};
