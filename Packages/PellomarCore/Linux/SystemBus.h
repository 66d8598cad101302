#pragma once
#include <QDBusConnection>
#include <functional>

// The system bus, opened on first use. Qt connects to it as soon as
// QDBusConnection::systemBus() is called, so the adapters that may need it
// (logind, BlueZ) take it through here when they first have something to ask,
// and the program can tell at quit whether it was ever opened.
namespace SystemBus {
// The connection, opened now if it was not yet.
QDBusConnection connection();
// Whether connection() was ever called.
bool wasOpened();
// A getter for adapters that take their bus late.
using Getter = std::function<QDBusConnection()>;
inline Getter lazy() {
    return [] { return connection(); };
}
}  // namespace SystemBus
