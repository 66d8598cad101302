#pragma once
#include <QDBusConnection>
#include <QString>
#include <vector>

// Messages sent without waiting for an answer whose arrival still matters if
// the program ends right after (an inhibit's release, a discovery stopped).
// Qt hands outgoing messages to its bus thread, so one sent just before the
// process ends may never leave it. The adapter that sends such a message says
// so here; at its end the program waits until each bus named has taken
// everything sent before (the answer to a ping), and asks no other bus anything.
namespace BusDelivery {
void mustArrive(const QDBusConnection& bus);
// The connection names of the buses told of, each once, in the order told.
std::vector<QString> buses();
}  // namespace BusDelivery
