#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/ShortcutSetting.h"
#include "PellomarCore/Core/Signal.h"
#include "WindowSnapTool/Core/SnapAction.h"

// The stored key codes of the arrow keys (Shortcut::keyCode), which the
// keyboard layouts map to and from the keyboard's own.
namespace ArrowKey {
inline constexpr std::uint32_t left = 123;
inline constexpr std::uint32_t right = 124;
inline constexpr std::uint32_t down = 125;
inline constexpr std::uint32_t up = 126;
}  // namespace ArrowKey

// The global shortcuts of the four snap actions. Each one is the user's choice,
// kept as the other tools keep theirs (a ShortcutSetting) under
// "windowSnap.shortcut.<action>": Ctrl+Alt with an arrow key until the user
// records another one, none once cleared. While active, every action that has a
// shortcut holds it system-wide. Main thread only.
class SnapShortcuts {
public:
    struct Binding {
        SnapAction action;
        Shortcut shortcut;
    };
    // Ctrl+Alt with the arrow keys, in the order of SnapActions::allCases.
    static const std::array<Binding, 4>& defaults();

    struct Key {
        SnapAction action;
        ShortcutSetting setting;
        std::optional<Shortcut> shortcut;
        std::shared_ptr<GlobalHotKey> hotKey;
    };

    // `perform` runs when an action's shortcut is pressed.
    SnapShortcuts(Defaults& defaults, std::function<void(SnapAction)> perform);
    // Every shortcut is given back: the keys' actions call into the owner.
    ~SnapShortcuts();
    SnapShortcuts(const SnapShortcuts&) = delete;
    SnapShortcuts& operator=(const SnapShortcuts&) = delete;

    // Registers every action's shortcut (true) or gives them all back (false).
    void setActive(bool active);
    bool isActive() const { return isActive_; }

    // In the order of SnapActions::allCases.
    const std::vector<Key>& keys() const { return keys_; }
    const Key& key(SnapAction action) const;
    // Stores the action's shortcut (none stays none) and, while active,
    // registers it. A combination that another action has moves to this one,
    // so that no two actions wait for the same keys.
    void setShortcut(SnapAction action, const std::optional<Shortcut>& shortcut);
    // The shortcuts that another program holds, in table order.
    std::vector<Shortcut> taken() const;
    // Whether every action has its default shortcut.
    bool areDefaults() const;

    // A shortcut was stored, or one became taken or free.
    Signal<> changed;

private:
    void store(Key& key, const std::optional<Shortcut>& shortcut);

    std::vector<Key> keys_;
    bool isActive_ = false;
    SubscriptionBag watches_;
};
