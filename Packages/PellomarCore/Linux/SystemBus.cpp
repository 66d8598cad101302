/*
 * Records in a process-wide atomic flag whether the system bus was ever asked for.
 */
#include "PellomarCore/Linux/SystemBus.h"

#include <atomic>

namespace {
std::atomic<bool> opened{false};
}

QDBusConnection SystemBus::connection() {
    opened = true;
    return QDBusConnection::systemBus();
}

bool SystemBus::wasOpened() {
    return opened;
}
