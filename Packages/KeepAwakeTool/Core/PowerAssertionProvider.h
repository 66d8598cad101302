#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "PellomarCore/Core/Signal.h"

// What a power assertion keeps awake: the system only, or the display as well.
enum class PowerAssertionKind { system, systemAndDisplay };

// Holds the computer awake on the program's behalf. The desktop's services
// may take a while to answer (or never do), so acquire() never blocks: it
// hands the answer to `done` later, on the main thread, and never from
// within acquire() itself. An absent id is the refusal; the provider has
// logged why. Releasing an unknown or already released id is harmless.
// Every assertion ends with the program, even when it is killed. An
// assertion can also end by itself, when the service that held it goes away
// or restarts: `lost` says so, and the id must still be released.
// Implemented on Linux by DBusPowerAssertions; tests use FakePowerAssertions.
class PowerAssertionProvider {
public:
    using AssertionID = std::uint32_t;
    using Completion = std::function<void(std::optional<AssertionID>)>;

    virtual ~PowerAssertionProvider() = default;
    virtual void acquire(PowerAssertionKind kind, const std::string& reason, Completion done) = 0;
    virtual void release(AssertionID id) = 0;

    // Emitted on the main thread when an assertion no longer holds (in whole
    // or in part) although it was never released.
    Signal<AssertionID> lost;
};
