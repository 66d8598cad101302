#pragma once
#include <chrono>
#include <string>

// Local wall time in one time zone: which minute of the day and which date a
// moment falls on, and which moment a local date and minute stand for. Backed
// by ICU's Gregorian calendar and time-zone data.
//
// Wall times that do not exist or exist twice are resolved the same way
// everywhere: a wall time skipped by a spring-forward resolves to the first
// moment after the gap (02:30 on a day that jumps from 02:00 to 03:00 gives
// 03:00), and a wall time repeated by a fall-back to its first occurrence.
//
// Constructed with an IANA zone name ("Europe/Amsterdam"); an empty name follows
// the system's zone, looked up again on every call so that a change of zone is
// seen at once. Tests construct it with a fixed zone. A name ICU does not know
// gives UTC. The const members may be called from any thread; setZone may not
// run at the same time as them.
class LocalCalendar {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static constexpr int minutesPerDay = 24 * 60;

    explicit LocalCalendar(std::string zone = {});
    ~LocalCalendar();
    LocalCalendar(const LocalCalendar&) = delete;
    LocalCalendar& operator=(const LocalCalendar&) = delete;

    // Switches to another zone (empty: the system's).
    void setZone(std::string zone);
    // The IANA name of the zone in use now ("UTC" for an unknown name).
    std::string zoneName() const;
    // The system's zone by name, read afresh: TZ when set, else the zone that
    // /etc/localtime links to, else /etc/timezone; empty when none says.
    static std::string systemZoneName();

    // The local minute of the day of `time`, 0...1439.
    int minutesOfDay(TimePoint time) const;
    // The local date of `time`.
    std::chrono::year_month_day date(TimePoint time) const;
    // The moment of local `date` at `minutes` after midnight (0...1439; more runs
    // on into the following days), skipped and repeated wall times resolved as above.
    TimePoint timePoint(std::chrono::year_month_day date, int minutes) const;
    // The first moment strictly after `now` whose local wall time is `minutes`
    // after midnight (0...1439), counting a skipped wall time at the end of its
    // gap and a repeated one at its first occurrence only.
    TimePoint nextTimePoint(TimePoint now, int minutes) const;

private:
    std::string zone_;
};
