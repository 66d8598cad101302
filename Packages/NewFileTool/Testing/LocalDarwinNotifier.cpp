#include "NewFileTool/Testing/LocalDarwinNotifier.h"

void LocalDarwinNotifier::post(const std::string& name) {
    posted_.push_back(name);
    observers_.deliver(name);
}

DarwinNotifier::ObserverID LocalDarwinNotifier::addObserver(const std::string& name, Handler handler) {
    return observers_.add(name, std::move(handler));
}

void LocalDarwinNotifier::removeObserver(ObserverID id) {
    observers_.remove(id);
}
