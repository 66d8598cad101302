#pragma once
#include <map>
#include <memory>
#include <string>

#include "NewFileTool/Core/DarwinNotifier.h"

// The observers of a notifier, by name: what every DarwinNotifier keeps and how
// it calls them. Handlers may add or remove observers while they run: a
// delivery calls the observers present when it began, skipping any removed
// meanwhile, in the order they were added.
class DarwinObservers {
public:
    DarwinNotifier::ObserverID add(const std::string& name, DarwinNotifier::Handler handler);
    void remove(DarwinNotifier::ObserverID id) { observers_.erase(id); }
    void deliver(const std::string& name);
    std::size_t count(const std::string& name) const;
    std::size_t count() const { return observers_.size(); }

private:
    struct Observer {
        std::string name;
        std::shared_ptr<DarwinNotifier::Handler> handler;  // alive while it runs, even if it removes itself
    };
    std::map<DarwinNotifier::ObserverID, Observer> observers_;
    DarwinNotifier::ObserverID nextID_ = 1;
};
