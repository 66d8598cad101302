#include "NewFileTool/Testing/LocalNotifier.h"

void LocalNotifier::post(const std::string& name) {
    posted_.push_back(name);
    if (connected_) observers_.deliver(name);
}

CrossProcessNotifier::ObserverID LocalNotifier::addObserver(const std::string& name, Handler handler) {
    return observers_.add(name, std::move(handler));
}

void LocalNotifier::removeObserver(ObserverID id) {
    observers_.remove(id);
}
