#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "PellomarCore/Core/HotKeyBackend.h"
#include "PellomarCore/Core/Shortcut.h"
#include "PellomarCore/Core/Signal.h"

// Binds one Shortcut to an action, system-wide: the action runs whenever the
// user presses the combination, whichever application is in front.
//
// Keys are made with make() and shared: a key that has a shortcut is also held
// by the class-wide table of active keys, so it stays alive (and its action
// callable) until it is unregistered, whatever its owner does. Owners keep their
// shared_ptr, unregister in their stop path, and must not let the action call
// into an owner that can be destroyed before that (capture a weak_ptr, or make
// sure the owner unregisters before it dies).
//
// All of it runs on the main thread; the class-wide state takes no lock.
class GlobalHotKey : public std::enable_shared_from_this<GlobalHotKey> {
    struct Token {};

public:
    // Statuses of a failed registration, as logged.
    static constexpr std::int32_t statusTaken = -9878;       // the combination is held by someone else
    static constexpr std::int32_t statusInvalidKey = -9879;  // the key code has no key on this keyboard
    static constexpr std::int32_t statusFailed = -9868;      // any other failure, or no working backend

    static std::shared_ptr<GlobalHotKey> make(std::function<void()> action);
    GlobalHotKey(Token, std::function<void()> action);
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // The last registration failed because the combination is already taken.
    bool isTaken() const { return isTaken_; }
    // Emitted with the new value when isTaken actually changes.
    Signal<bool> isTakenChanged;
    // Unique within a run of the program; never 0.
    std::uint32_t id() const { return id_; }
    // The combination the owner asked for (kept while suspended or refused).
    const std::optional<Shortcut>& shortcut() const { return shortcut_; }
    // Whether the system currently delivers the combination to this key.
    bool isRegistered() const { return ref_.has_value(); }

    // Replaces the key's combination: gives the former one back to the system, then
    // registers the new one (unless all keys are suspended; then at resumeAll). None
    // takes the key out of the active table and clears isTaken.
    void registerShortcut(std::optional<Shortcut> shortcut);
    void unregister() { registerShortcut(std::nullopt); }

    // Takes every active key away from the system (while a new shortcut is recorded).
    // Keys keep their shortcuts and their isTaken.
    static void suspendAll();
    // Registers every active key with the system again, refreshing each isTaken.
    static void resumeAll();
    static bool isSuspended();

    // Chooses the system service keys register with for as long as the scope lives; the
    // backend chosen before comes back when it ends. The composition root holds one for the
    // life of the program, tests one per test. With none every registration fails
    // (statusFailed). A change gives the active keys' registrations back to the backend that
    // held them, which is still alive then; the keys are registered with the new one at the
    // next registerShortcut or resumeAll.
    class BackendScope {
    public:
        explicit BackendScope(HotKeyBackend* backend);
        ~BackendScope();
        BackendScope(const BackendScope&) = delete;
        BackendScope& operator=(const BackendScope&) = delete;

    private:
        HotKeyBackend* previous_;
    };

private:
    static HotKeyBackend* backend();
    static void setBackend(HotKeyBackend* backend);
    void registerWithSystem();
    void unregisterFromSystem();
    void setTaken(bool taken);
    static void dispatch(std::uint32_t id);

    bool isTaken_ = false;
    std::uint32_t id_;
    std::function<void()> action_;
    std::optional<HotKeyBackend::Ref> ref_;
    std::optional<Shortcut> shortcut_;
};
