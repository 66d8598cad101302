#include "NewFileTool/Core/LocalDarwinNotifier.h"

#include <algorithm>

void LocalDarwinNotifier::post(const std::string& name) {
    posted_.push_back(name);
    // Handlers may add or remove observers while they run: call the ones present
    // now, skipping any removed meanwhile.
    std::vector<ObserverID> ids;
    for (const auto& [id, observer] : observers_)
        if (observer.name == name) ids.push_back(id);
    for (ObserverID id : ids) {
        auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        auto handler = it->second.handler;  // stays alive if the handler removes itself
        (*handler)();
    }
}

DarwinNotifier::ObserverID LocalDarwinNotifier::addObserver(const std::string& name, Handler handler) {
    const ObserverID id = nextID_++;
    observers_.emplace(id, Observer{name, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void LocalDarwinNotifier::removeObserver(ObserverID id) { observers_.erase(id); }

std::size_t LocalDarwinNotifier::observerCount(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(), [&](const auto& entry) { return entry.second.name == name; }));
}
