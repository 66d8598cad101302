#pragma once
#include <QFileSystemWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <functional>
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
// Both start when the first listener connects; until then nothing is watched.
class SystemClockWatcher final : public QObject, public ClockWatcher {
public:
    // Reads the system's zone (LocalCalendar::systemZoneName).
    using ZoneReader = std::function<std::string()>;

    explicit SystemClockWatcher(QObject* parent = nullptr);
    // Watches `zoneFolder` and names the zone with `readZone`; tests pass a folder of their own.
    SystemClockWatcher(QString zoneFolder, ZoneReader readZone, QObject* parent = nullptr);
    ~SystemClockWatcher() override;

private:
    void watch();
    void arm();
    void clockFired();
    void zoneFolderChanged();

    QString zoneFolderPath_;
    ZoneReader readZone_;
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QFileSystemWatcher> zoneFolder_;  // made with the first listener: it opens an inotify instance
    std::string zone_;
};
