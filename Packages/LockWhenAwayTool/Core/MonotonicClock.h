#pragma once
#include <chrono>

// Time that only moves forward at a steady pace, whatever happens to the wall
// clock. The lock decision measures its waits with it.
class MonotonicClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;
};

// The system's steady clock.
class SteadyClock final : public MonotonicClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};
