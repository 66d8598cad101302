/*
 * Keeps one signal per notification name, made on the first observe; posting a name nobody
 * observed does nothing.
 */
#include "PellomarCore/Core/NotificationCenter.h"

Subscription NotificationCenter::observe(const std::string& name, Handler handler) {
    auto& signal = signals_[name];
    if (!signal) signal = std::make_unique<Signal<const std::any&>>();
    return signal->connect(std::move(handler));
}

void NotificationCenter::post(const std::string& name, const std::any& object) {
    auto it = signals_.find(name);
    if (it != signals_.end()) it->second->emit(object);
}
