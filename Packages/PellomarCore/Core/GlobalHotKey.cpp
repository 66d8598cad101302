/*
 * Keeps one table of active hot keys, shared by every instance and used only on the main thread,
 * and hands registrations to whichever HotKeyBackend is current. A key enters the table when it
 * gets a shortcut, which keeps it alive, and it registers with the backend unless all keys are
 * suspended. The backend's single handler calls dispatch with the key's id, and dispatch runs that
 * key's action. Loops over the keys work on a snapshot, because registering can fire
 * isTakenChanged observers that change the table.
 */
#include "PellomarCore/Core/GlobalHotKey.h"

#include <map>
#include <utility>
#include <vector>

#include "PellomarCore/Core/Log.h"

namespace {
// The class-wide state: touched only on the main thread.
struct HotKeys {
    // Starts at 1 and only grows, so no key's id is 0.
    std::uint32_t nextID = 1;
    std::map<std::uint32_t, std::shared_ptr<GlobalHotKey>> active;
    bool suspended = false;
    bool handlerInstalled = false;
    HotKeyBackend* backend = nullptr;
};

HotKeys& hotKeys() {
    static HotKeys state;
    return state;
}

const Log& log() {
    static const Log l(LogCategory::hotKey);
    return l;
}

// The active keys at this moment: registering one may run code that changes the table.
std::vector<std::shared_ptr<GlobalHotKey>> activeKeys() {
    std::vector<std::shared_ptr<GlobalHotKey>> keys;
    // Copies the shared_ptrs, so a key erased from the table during a loop stays alive until the
    // loop ends.
    for (const auto& [id, key] : hotKeys().active) keys.push_back(key);
    return keys;
}

// Why a registration failed, as a developer reading the log on X11 understands it.
const char* failureText(HotKeyBackend::Outcome outcome) {
    switch (outcome) {
        case HotKeyBackend::Outcome::taken:
            return "the key combination is grabbed by another program (X error BadAccess)";
        case HotKeyBackend::Outcome::unknownKey:
            return "the key is not on this keyboard's keymap";
        case HotKeyBackend::Outcome::registered:
        case HotKeyBackend::Outcome::failed:
            break;
    }
    // Reached only for failed: registerWithSystem logs non-zero statuses only, so registered never
    // gets here.
    return "no key grab is possible here (no X display, or the X server refused the grab)";
}
}  // namespace

std::shared_ptr<GlobalHotKey> GlobalHotKey::make(std::function<void()> action) {
    // make_shared gives the key a shared owner from the start, which shared_from_this in
    // registerShortcut needs.
    return std::make_shared<GlobalHotKey>(Token{}, std::move(action));
}

GlobalHotKey::GlobalHotKey(Token, std::function<void()> action) : id_(hotKeys().nextID++), action_(std::move(action)) {}

void GlobalHotKey::registerShortcut(std::optional<Shortcut> shortcut) {
    // The former combination is given back first, whether or not a new one follows.
    unregisterFromSystem();
    shortcut_ = shortcut;
    auto& state = hotKeys();
    if (!shortcut_) {
        state.active.erase(id_);
        setTaken(false);
        return;
    }
    // The table's shared_ptr keeps the key and its action alive for as long as the key has a
    // shortcut.
    state.active[id_] = shared_from_this();
    if (!state.suspended) registerWithSystem();
}

void GlobalHotKey::suspendAll() {
    // The flag is set first, so any key registered during the loop stays off the system.
    hotKeys().suspended = true;
    for (const auto& key : activeKeys()) key->unregisterFromSystem();
}

void GlobalHotKey::resumeAll() {
    hotKeys().suspended = false;
    for (const auto& key : activeKeys()) {
        // A key unregistered by an earlier key's observer is no longer active.
        if (hotKeys().active.count(key->id_) == 0 || hotKeys().suspended) continue;
        // Any held registration is given back first, because registerWithSystem overwrites ref_
        // without releasing it.
        key->unregisterFromSystem();
        key->registerWithSystem();
    }
}

bool GlobalHotKey::isSuspended() {
    return hotKeys().suspended;
}

GlobalHotKey::BackendScope::BackendScope(HotKeyBackend* backend) : previous_(GlobalHotKey::backend()) {
    // Saves the current backend so that the destructor can restore it; nested scopes must
    // therefore end in reverse order.
    setBackend(backend);
}

GlobalHotKey::BackendScope::~BackendScope() {
    setBackend(previous_);
}

HotKeyBackend* GlobalHotKey::backend() {
    return hotKeys().backend;
}

void GlobalHotKey::setBackend(HotKeyBackend* backend) {
    auto& state = hotKeys();
    if (state.backend == backend) return;
    // Registrations are given back while the old backend is still current, because
    // unregisterFromSystem goes through it. The new backend gets its handler at the next
    // registration.
    for (const auto& key : activeKeys()) key->unregisterFromSystem();
    state.backend = backend;
    state.handlerInstalled = false;
}

void GlobalHotKey::registerWithSystem() {
    if (!shortcut_) return;
    auto& state = hotKeys();
    HotKeyBackend::Outcome outcome = HotKeyBackend::Outcome::failed;
    if (state.backend) {
        // The handler is installed lazily, once per backend.
        if (!state.handlerInstalled) {
            state.handlerInstalled = true;
            state.backend->installHandler([](std::uint32_t id) { GlobalHotKey::dispatch(id); });
        }
        auto registration = state.backend->registerHotKey(*shortcut_, id_);
        outcome = registration.outcome;
        // ref_ is kept only on success, so isRegistered stays false after any refusal.
        if (outcome == HotKeyBackend::Outcome::registered) ref_ = registration.ref;
    }
    std::int32_t status = 0;
    switch (outcome) {
        case HotKeyBackend::Outcome::registered:
            status = 0;
            break;
        case HotKeyBackend::Outcome::taken:
            status = statusTaken;
            break;
        case HotKeyBackend::Outcome::unknownKey:
            status = statusInvalidKey;
            break;
        case HotKeyBackend::Outcome::failed:
            status = statusFailed;
            break;
    }
    if (status != 0) log().error("Shortcut not registered: %s", failureText(outcome));
    // Last, so that an observer that re-registers sees the key in a settled state.
    setTaken(status == statusTaken);
}

void GlobalHotKey::unregisterFromSystem() {
    // exchange clears ref_ before calling out, so a second call does nothing.
    auto ref = std::exchange(ref_, std::nullopt);
    if (ref && hotKeys().backend) hotKeys().backend->unregisterHotKey(*ref);
}

void GlobalHotKey::setTaken(bool taken) {
    if (isTaken_ == taken) return;
    isTaken_ = taken;
    isTakenChanged.emit(taken);
}

void GlobalHotKey::dispatch(std::uint32_t id) {
    auto& active = hotKeys().active;
    auto it = active.find(id);
    // An id that has no active key, such as one unregistered before the press arrived, is ignored.
    if (it == active.end()) return;
    // Held for the call: the action may unregister its own key.
    auto key = it->second;
    if (key->action_) key->action_();
}
