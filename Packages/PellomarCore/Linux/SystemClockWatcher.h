#pragma once
#include <QFileSystemWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>

#include "PellomarCore/Core/ClockWatcher.h"

// Clock sets and time-zone changes on Linux:
// - a CLOCK_REALTIME timerfd armed far in the future with cancel-on-set, which
//   the kernel cancels whenever the wall clock is set (by hand, by NTP stepping
//   it, on resume); it is armed again after each report;
// - a watch on /etc, where the zone link /etc/localtime and /etc/timezone live
//   (the link is replaced, not written, so its folder is watched); a change is
//   reported only when the zone they name differs from the one seen before.
class SystemClockWatcher final : public QObject, public ClockWatcher {
public:
    explicit SystemClockWatcher(QObject* parent = nullptr);
    ~SystemClockWatcher() override;

private:
    void arm();
    void clockFired();
    void etcChanged();

    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QFileSystemWatcher etc_;
    std::string zone_;
};
