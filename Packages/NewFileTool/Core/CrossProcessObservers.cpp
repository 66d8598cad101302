/*
 * Keeps observers in a map keyed by ids that only grow, so iteration follows the order of adding.
 * deliver first collects the matching ids, then looks each one up again before calling it.
 */
#include "NewFileTool/Core/CrossProcessObservers.h"

#include <algorithm>
#include <vector>

CrossProcessNotifier::ObserverID CrossProcessObservers::add(const std::string& name, CrossProcessNotifier::Handler handler) {
    // Ids start at 1 and are never reused.
    const auto id = nextID_++;
    observers_.emplace(id, Observer{name, std::make_shared<CrossProcessNotifier::Handler>(std::move(handler))});
    return id;
}

void CrossProcessObservers::deliver(const std::string& name) {
    std::vector<CrossProcessNotifier::ObserverID> ids;
    for (const auto& [id, observer] : observers_)
        if (observer.name == name) ids.push_back(id);
    for (auto id : ids) {
        auto it = observers_.find(id);
        // Skips an observer that an earlier handler in this delivery removed.
        if (it == observers_.end()) continue;
        // The copied shared pointer keeps the handler alive even if it removes its own entry.
        auto handler = it->second.handler;
        (*handler)();
    }
}

std::size_t CrossProcessObservers::count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(), [&](const auto& entry) { return entry.second.name == name; }));
}
