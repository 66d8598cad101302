/*
 * Tests SnapShortcuts over a FakeHotKeyBackend installed through a BackendScope and over
 * MemoryDefaults, with every action it performs recorded in order. The fixture builds the object
 * only on first use, so a test can fill the backend's held combinations before construction, and
 * can destroy and rebuild it to act like a new launch reading the same defaults. Registration
 * follows setActive, chosen shortcuts are written under "windowSnap.shortcut.<action>" keys, and
 * the taken list comes from combinations the backend refuses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/ShortcutSetting.h"
#include "PellomarCore/Testing/FakeHotKeyBackend.h"
#include "WindowSnapTool/Core/SnapShortcuts.h"

namespace {

using M = Shortcut::Modifiers;
// ctrlAltLeft and ctrlAltUp are the combinations the tests expect for left and maximize before any
// choice; the two Super ones stand for user choices.
const Shortcut ctrlAltLeft{ArrowKey::left, M::control | M::option};
const Shortcut ctrlAltUp{ArrowKey::up, M::control | M::option};
const Shortcut superLeft{ArrowKey::left, M::command};
const Shortcut superRight{ArrowKey::right, M::command};

// The four shortcuts over fake hot keys and defaults in memory; presses are recorded.
class SnapShortcutsTest : public ::testing::Test {
protected:
    SnapShortcuts& shortcuts() {
        // The callback appends each performed action, so a press is checked by comparing performed
        // with the expected sequence.
        if (!shortcuts_) shortcuts_ = std::make_unique<SnapShortcuts>(defaults, [this](SnapAction a) { performed.push_back(a); });
        return *shortcuts_;
    }
    // Reads the key straight from the defaults through a fresh ShortcutSetting, to check what was
    // written rather than what the object holds.
    std::optional<Shortcut> stored(const char* key) { return ShortcutSetting(key, std::nullopt, defaults).value(); }

    MemoryDefaults defaults;
    FakeHotKeyBackend backend;
    // Declared after backend, so the scope is built after it and torn down before it.
    GlobalHotKey::BackendScope scope{&backend};
    std::vector<SnapAction> performed;
    // Declared last, so it is destroyed first, while the scope still installs the fake backend and
    // its registrations can be undone.
    std::unique_ptr<SnapShortcuts> shortcuts_;
};

TEST_F(SnapShortcutsTest, CtrlAltArrowsUntilTheUserChoosesAndOnlyWhileActive) {
    EXPECT_TRUE(shortcuts().areDefaults());
    EXPECT_TRUE(backend.registrations.empty());
    shortcuts().setActive(true);
    EXPECT_EQ(backend.registrations.size(), 4u);
    ASSERT_TRUE(backend.press(ctrlAltUp));
    EXPECT_EQ(performed, std::vector<SnapAction>{SnapAction::maximize});
    shortcuts().setActive(false);
    EXPECT_TRUE(backend.registrations.empty());
    EXPECT_FALSE(defaults.data("windowSnap.shortcut.left")) << "nothing is written until the user chooses";
}

TEST_F(SnapShortcutsTest, AChosenShortcutIsStoredRegisteredAndReadBackAtTheNextLaunch) {
    shortcuts().setActive(true);
    int changes = 0;
    Subscription watch = shortcuts().changed.connect([&] { ++changes; });
    shortcuts().setShortcut(SnapAction::left, superLeft);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(stored("windowSnap.shortcut.left"), superLeft);
    EXPECT_FALSE(backend.isRegistered(ctrlAltLeft));
    ASSERT_TRUE(backend.press(superLeft));
    EXPECT_EQ(performed, std::vector<SnapAction>{SnapAction::left});
    EXPECT_FALSE(shortcuts().areDefaults());

    // Clearing restore drops its registration, 4 down to 3, and reads back as no shortcut, not as
    // the default.
    shortcuts().setShortcut(SnapAction::restore, std::nullopt);  // cleared: none, not the default
    EXPECT_EQ(backend.registrations.size(), 3u);
    // The subscription goes first, then the object; destroying it takes every registration away,
    // and the next shortcuts() call rebuilds from the stored defaults.
    watch.reset();
    shortcuts_.reset();
    EXPECT_TRUE(backend.registrations.empty());
    EXPECT_EQ(shortcuts().key(SnapAction::left).shortcut, superLeft);
    // Index 1 of the default table is the right action's entry, the table running left, right,
    // maximize, restore.
    EXPECT_EQ(shortcuts().key(SnapAction::right).shortcut, SnapShortcuts::defaults()[1].shortcut);
    EXPECT_EQ(shortcuts().key(SnapAction::restore).shortcut, std::nullopt);
}

TEST_F(SnapShortcutsTest, ACombinationRecordedForAnotherActionMovesThere) {
    shortcuts().setActive(true);
    shortcuts().setShortcut(SnapAction::right, superRight);
    // Giving left the combination right already has takes it from right, which ends with none,
    // both held and stored.
    shortcuts().setShortcut(SnapAction::left, superRight);
    EXPECT_EQ(shortcuts().key(SnapAction::left).shortcut, superRight);
    EXPECT_EQ(shortcuts().key(SnapAction::right).shortcut, std::nullopt);
    EXPECT_EQ(stored("windowSnap.shortcut.right"), std::nullopt);
    EXPECT_TRUE(shortcuts().taken().empty()) << "held by the action it moved to, not refused";
    ASSERT_TRUE(backend.press(superRight));
    EXPECT_EQ(performed, std::vector<SnapAction>{SnapAction::left});
}

TEST_F(SnapShortcutsTest, TakenShortcutsAreListedInTableOrderAndFreedByAnotherChoice) {
    // Inserted up before left, yet taken() reports left first: it follows the table order, not
    // this order.
    backend.heldElsewhere.insert(FakeHotKeyBackend::combination(ctrlAltUp));
    backend.heldElsewhere.insert(FakeHotKeyBackend::combination(ctrlAltLeft));
    int changes = 0;
    Subscription watch = shortcuts().changed.connect([&] { ++changes; });
    shortcuts().setActive(true);
    EXPECT_EQ(shortcuts().taken(), (std::vector<Shortcut>{ctrlAltLeft, ctrlAltUp}));
    EXPECT_EQ(changes, 2);
    // Choosing another key for left frees ctrlAltLeft, leaving only the maximize combination
    // taken; deactivating then empties the list.
    shortcuts().setShortcut(SnapAction::left, superLeft);
    EXPECT_EQ(shortcuts().taken(), std::vector<Shortcut>{ctrlAltUp});
    shortcuts().setActive(false);
    EXPECT_TRUE(shortcuts().taken().empty());
}

}  // namespace
