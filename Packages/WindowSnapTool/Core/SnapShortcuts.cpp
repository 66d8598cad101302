/*
 * Makes one entry per snap action from the default table, each with its stored setting, its
 * current shortcut and a global hot key that calls perform with that action. setActive registers
 * or releases them all. setShortcut takes a combination away from any other action before storing
 * it. changed fires on each store and whenever a hot key becomes taken or free.
 */
#include "WindowSnapTool/Core/SnapShortcuts.h"

#include <string>

namespace {
// One settings key per action; the empty result is reached only by a value outside the enum.
std::string storedKey(SnapAction action) {
    switch (action) {
        case SnapAction::left:
            return "windowSnap.shortcut.left";
        case SnapAction::right:
            return "windowSnap.shortcut.right";
        case SnapAction::maximize:
            return "windowSnap.shortcut.maximize";
        case SnapAction::restore:
            return "windowSnap.shortcut.restore";
    }
    return {};
}
}  // namespace

const std::array<SnapShortcuts::Binding, 4>& SnapShortcuts::defaults() {
    using M = Shortcut::Modifiers;
    // Built once; its order matches the enum's values, which key() and areDefaults() rely on.
    static const std::array<Binding, 4> table{{{SnapAction::left, Shortcut(ArrowKey::left, M::control | M::option)},
                                               {SnapAction::right, Shortcut(ArrowKey::right, M::control | M::option)},
                                               {SnapAction::maximize, Shortcut(ArrowKey::up, M::control | M::option)},
                                               {SnapAction::restore, Shortcut(ArrowKey::down, M::control | M::option)}}};
    return table;
}

SnapShortcuts::SnapShortcuts(Defaults& defaults, std::function<void(SnapAction)> perform) {
    for (const Binding& b : SnapShortcuts::defaults()) {
        // The setting reads the stored shortcut, or the default when nothing is stored; its
        // current value is kept beside it.
        ShortcutSetting setting(storedKey(b.action), b.shortcut, defaults);
        const auto shortcut = setting.value();
        auto hotKey = GlobalHotKey::make([perform, action = b.action] { perform(action); });
        // The subscription lives in watches_, and each taken-state change is passed on as changed.
        watches_.add(hotKey->isTakenChanged.connect([this](bool) { changed.emit(); }));
        keys_.push_back({b.action, std::move(setting), shortcut, std::move(hotKey)});
    }
}

SnapShortcuts::~SnapShortcuts() {
    // Releases every hot key, so no system-wide key can still call perform after destruction.
    for (Key& k : keys_) k.hotKey->unregister();
}

void SnapShortcuts::setActive(bool active) {
    isActive_ = active;
    // Inactive registers none, which gives the key back while the stored shortcut stays.
    for (Key& k : keys_) k.hotKey->registerShortcut(active ? k.shortcut : std::nullopt);
}

// The keys are in the order of the actions' values.
const SnapShortcuts::Key& SnapShortcuts::key(SnapAction action) const {
    return keys_[static_cast<std::size_t>(action)];
}

// Memory and settings always change; registration happens only while active, otherwise it waits
// for setActive(true).
void SnapShortcuts::store(Key& key, const std::optional<Shortcut>& shortcut) {
    key.shortcut = shortcut;
    key.setting.setValue(shortcut);
    if (isActive_) key.hotKey->registerShortcut(shortcut);
}

void SnapShortcuts::setShortcut(SnapAction action, const std::optional<Shortcut>& shortcut) {
    Key& target = keys_[static_cast<std::size_t>(action)];
    if (shortcut) {
        // Given back first, so that the action it moves to can hold it.
        for (Key& other : keys_)
            if (&other != &target && other.shortcut == shortcut) store(other, std::nullopt);
    }
    store(target, shortcut);
    // Emitted once, after both stores.
    changed.emit();
}

std::vector<Shortcut> SnapShortcuts::taken() const {
    std::vector<Shortcut> out;
    for (const Key& k : keys_)
        if (k.hotKey->isTaken() && k.shortcut) out.push_back(*k.shortcut);
    return out;
}

bool SnapShortcuts::areDefaults() const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i].shortcut != defaults()[i].shortcut) return false;
    return true;
}
