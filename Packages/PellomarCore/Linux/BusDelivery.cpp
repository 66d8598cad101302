/*
 * Keeps one process-wide list of bus connection names behind a mutex, so adding and reading never
 * race.
 */
#include "PellomarCore/Linux/BusDelivery.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex mutex;
std::vector<QString> names;
}  // namespace

void BusDelivery::mustArrive(const QDBusConnection& bus) {
    std::lock_guard lock(mutex);
    if (std::find(names.begin(), names.end(), bus.name()) == names.end()) names.push_back(bus.name());
}

std::vector<QString> BusDelivery::buses() {
    std::lock_guard lock(mutex);
    return names;
}
