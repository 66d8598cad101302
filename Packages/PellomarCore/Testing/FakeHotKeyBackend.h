#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "PellomarCore/Core/HotKeyBackend.h"

// A hot-key service for tests: keeps registrations in memory, refuses the
// combinations a test marks as held by other programs (or as failing), and
// delivers a key press to whichever registration holds the pressed combination.
// Like the real services, it refuses a combination that one of its own
// registrations already holds.
class FakeHotKeyBackend final : public HotKeyBackend {
public:
    // A combination as the system sees it: key code and the four modifier keys.
    using Combination = std::pair<std::uint32_t, std::uint32_t>;
    static Combination combination(const Shortcut& s) {
        return {s.keyCode, static_cast<std::uint32_t>(s.modifiers.rawValue & 15)};
    }

    Registration registerHotKey(const Shortcut& shortcut, std::uint32_t id) override {
        ++registerCalls;
        auto c = combination(shortcut);
        if (heldElsewhere.count(c) || holder(c)) return {Outcome::taken, 0};
        if (unknownKeys.count(shortcut.keyCode)) return {Outcome::unknownKey, 0};
        if (failing.count(c)) return {Outcome::failed, 0};
        Ref ref = nextRef_++;
        registrations[ref] = {shortcut, id};
        return {Outcome::registered, ref};
    }
    void unregisterHotKey(Ref ref) override {
        ++unregisterCalls;
        registrations.erase(ref);
    }
    void installHandler(Handler h) override {
        ++handlerInstalls;
        handler = std::move(h);
    }

    // The user presses a combination: true when one of the registrations took it.
    bool press(const Shortcut& shortcut) {
        auto id = holder(combination(shortcut));
        if (!id || !handler) return false;
        handler(*id);
        return true;
    }
    // Delivers a press event carrying any identifier, as the system would.
    void deliver(std::uint32_t id) {
        if (handler) handler(id);
    }
    bool isRegistered(const Shortcut& shortcut) const { return holder(combination(shortcut)).has_value(); }

    std::set<Combination> heldElsewhere;  // taken by other programs
    std::set<Combination> failing;        // refused for another reason
    std::set<std::uint32_t> unknownKeys;  // key codes with no key on this keyboard
    struct Entry {
        Shortcut shortcut;
        std::uint32_t id;
    };
    std::map<Ref, Entry> registrations;
    Handler handler;
    int registerCalls = 0;
    int unregisterCalls = 0;
    int handlerInstalls = 0;

private:
    std::optional<std::uint32_t> holder(const Combination& c) const {
        for (const auto& [ref, e] : registrations)
            if (combination(e.shortcut) == c) return e.id;
        return std::nullopt;
    }
    Ref nextRef_ = 1;
};
