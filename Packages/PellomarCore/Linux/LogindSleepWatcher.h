#pragma once
#include <QObject>

#include "PellomarCore/Core/SleepWatcher.h"

// Wakes from sleep as logind announces them on the system bus:
// PrepareForSleep(false) from org.freedesktop.login1 (the bus delivers only
// that service's signals here). The system bus is opened and the signal
// subscribed to when the first listener connects to didWake, so a program
// whose tools do not care about sleep never opens it. Without a system bus
// nothing is ever emitted.
class LogindSleepWatcher final : public QObject, public SleepWatcher {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(QObject* parent = nullptr);
    // Whether the subscription to logind's signal was made (at the first listener).
    bool isWatching() const { return watching_; }

private Q_SLOTS:
    void prepareForSleep(bool goingToSleep);

private:
    void watch();
    bool watching_ = false;
};
