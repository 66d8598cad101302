/*
 * Watches for the wall clock being set and for the local time zone changing, and emits
 * clockChanged and timeZoneChanged. Nothing is watched until the first listener arrives. A
 * CLOCK_REALTIME timerfd, armed far ahead with cancel-on-set, wakes a socket notifier when the
 * clock is set. A watcher on the zone folder rereads the zone name and compares it with the one
 * last read.
 */
#include "PellomarCore/Linux/SystemClockWatcher.h"

#include "PellomarCore/Core/LocalCalendar.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

SystemClockWatcher::SystemClockWatcher(QObject* parent)
    : SystemClockWatcher(QStringLiteral("/etc"), &LocalCalendar::systemZoneName, parent) {}

SystemClockWatcher::SystemClockWatcher(QString zoneFolder, ZoneReader readZone, QObject* parent)
    : QObject(parent), zoneFolderPath_(std::move(zoneFolder)), readZone_(std::move(readZone)) {
    onFirstListener([this] { watch(); });
}

void SystemClockWatcher::watch() {
    zone_ = readZone_();
    timerFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    // When the timerfd cannot be made, clock sets go unheard but the zone is still watched.
    if (timerFd_ >= 0) {
        arm();
        notifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { clockFired(); });
    }
    zoneFolder_ = std::make_unique<QFileSystemWatcher>(QStringList{zoneFolderPath_});
    connect(zoneFolder_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { zoneFolderChanged(); });
}

SystemClockWatcher::~SystemClockWatcher() {
    notifier_.reset();
    if (timerFd_ >= 0) ::close(timerFd_);
}

void SystemClockWatcher::arm() {
    itimerspec spec{};
    spec.it_value.tv_sec = std::int64_t{1} << 40;  // never reached: only a clock set ends it
    ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void SystemClockWatcher::clockFired() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
    // EAGAIN means nothing has arrived yet, so the timer is still armed and is left as it is.
    if (n < 0 && errno == EAGAIN) return;
    // ECANCELED: the clock was set. The timer must be armed again to hear the next set.
    arm();
    if (n < 0 && errno == ECANCELED) clockChanged.emit();
}

void SystemClockWatcher::zoneFolderChanged() {
    std::string zone = readZone_();
    // A change in the folder that leaves the zone name as it was, such as some other file being
    // written there, emits nothing.
    if (zone == zone_) return;
    zone_ = std::move(zone);
    timeZoneChanged.emit();
}
