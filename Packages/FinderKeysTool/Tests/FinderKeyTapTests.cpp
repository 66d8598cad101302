/*
 * Tests FinderKeyTap over fake key-tap, front-program and focus ports. Each test builds the tap
 * from the three fakes, often installs it with the file manager in front, then sends key-downs and
 * key-ups through FakeKeyTap. It checks the stroke that comes back, the tap's pressed() table and
 * the fakes' counters. A rewrite is recorded in pressed() at key-down, so the matching key-up gets
 * the same rewrite even after the front program or the held modifiers change. A separate
 * table-driven test checks the static focusUsesKeys decision on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FinderKeysTool/Core/FinderKeyTap.h"
#include "FinderKeysTool/Testing/FinderKeysFakes.h"

namespace {

using namespace FinderKeyMap;
// Raw flag bits used only as extra bits on pressed strokes; every case that carries one expects it
// to be gone from the rewritten stroke.
constexpr std::uint64_t fnFlag = 0x800000;
constexpr std::uint64_t keypadFlag = 0x200000;

// Captures the tap's log lines for the length of a test.
struct LogCapture {
    // Each record is stored as "category: message", the form the expected lines in the
    // install/remove test are written in.
    std::vector<std::string> lines;
    LogCapture() {
        // The sink captures this, so it must be cleared before the capture is destroyed; the
        // destructor does that.
        Log::setSink([this](const LogRecord& r) { lines.push_back(r.category + ": " + r.message); });
    }
    ~LogCapture() { Log::setSink({}); }
};

class FinderKeyTapTest : public ::testing::Test {
protected:
    // Members are built top to bottom and destroyed in reverse, so the log sink exists before the
    // tap can log and the three fakes are built before the tap made from them and outlive it.
    LogCapture log;
    FakeKeyTap keys;
    FakeApplicationActivation front;
    FakeFocusInspector focus;
    FinderKeyTap tap{{keys, front, focus}};

    // Installed with the file manager in front and an item list focused.
    void finderInFront() {
        front.front = FakeApplicationActivation::finder();
        // The front program is set before install so the tap starts out with the file manager in
        // front; the default finder() is the process 321 that the focus test below expects to be
        // asked about.
        ASSERT_TRUE(tap.install());
    }
};

TEST_F(FinderKeyTapTest, RewritesTheFourKeysDownAndUpWithExactlyTheStrokesFlags) {
    finderInFront();
    struct Case {
        const char* name;
        KeyStroke pressed;
        KeyStroke becomes;
    };
    const Case cases[] = {
        {"Return opens", {returnKey, 0}, {oKey, commandFlag}},
        {"F2 renames, its function-key flag cleared", {f2Key, fnFlag}, {returnKey, 0}},
        {"Backspace moves to the Trash", {deleteKey, 0}, {deleteKey, commandFlag}},
        {"Forward Delete becomes Command-Backspace, not Command-Forward-Delete",
         {forwardDeleteKey, fnFlag},
         {deleteKey, commandFlag}},
        {"Caps Lock does not stop it and is cleared", {returnKey, capsLockFlag}, {oKey, commandFlag}},
        {"keypad Enter bit cleared", {returnKey, keypadFlag}, {oKey, commandFlag}},
    };
    // Each case checks four things: the rewrite on key-down, the same rewrite stored under the
    // pressed key code, the same rewrite on key-up although the original flags are sent again, and
    // an empty table afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys.down(c.pressed.keyCode, c.pressed.flags), c.becomes);
        // at() throws if no entry was recorded for the key code, which gtest reports as a failure
        // of this case.
        EXPECT_EQ(tap.pressed().at(c.pressed.keyCode), c.becomes);
        EXPECT_EQ(keys.up(c.pressed.keyCode, c.pressed.flags), c.becomes);
        // An empty table after each key-up means the entry was removed, so one case cannot leak
        // into the next.
        EXPECT_TRUE(tap.pressed().empty());
    }
}

TEST_F(FinderKeyTapTest, LeavesKeysAloneWithModifiersOtherKeysOrAnotherProgramInFront) {
    finderInFront();
    // Each stroke either carries a modifier other than Caps Lock alone, or is a key outside the
    // four, or is already Command-Backspace; each must pass unchanged both ways. Shift plus Caps
    // Lock still counts as modified.
    const KeyStroke unchanged[] = {
        {returnKey, shiftFlag},
        {deleteKey, controlFlag},
        {f2Key, optionFlag},
        {deleteKey, commandFlag},
        {forwardDeleteKey, shiftFlag | capsLockFlag},
        {0, 0},   // A
        {53, 0},  // Escape
    };
    for (const auto& key : unchanged) {
        SCOPED_TRACE(key.keyCode);
        EXPECT_EQ(keys.down(key.keyCode, key.flags), key);
        EXPECT_EQ(keys.up(key.keyCode, key.flags), key);
    }
    // A program other than the file manager clears finderPID, and from then on Return passes
    // unchanged.
    front.activate(FakeApplicationActivation::other());
    EXPECT_FALSE(tap.finderPID());
    EXPECT_EQ(keys.down(returnKey), (KeyStroke{returnKey, 0}));
    front.activate(std::nullopt);  // a notice that names no program
    EXPECT_EQ(keys.down(f2Key), (KeyStroke{f2Key, 0}));
    // None of these needed the focus.
    EXPECT_EQ(focus.reads, 0);
    // Strokes that pass unchanged never leave an entry in pressed().
    EXPECT_TRUE(tap.pressed().empty());
}

TEST_F(FinderKeyTapTest, AsksTheFocusOfTheFileManagerAndLeavesKeysAloneWhileTyping) {
    finderInFront();
    // A text-field role means the user is typing, so Return stays Return and nothing is recorded.
    focus.readings.role = "AXTextField";
    EXPECT_EQ(keys.down(returnKey), (KeyStroke{returnKey, 0}));
    EXPECT_EQ(focus.lastProcess, 321);
    EXPECT_TRUE(tap.pressed().empty());
    // With no entry from the key-down, the key-up passes unchanged as well.
    EXPECT_EQ(keys.up(returnKey), (KeyStroke{returnKey, 0}));
}

TEST_F(FinderKeyTapTest, FollowsTheFrontProgramAndFinishesARewrittenKeyAfterASwitch) {
    // The tap is installed while another program is in front: it exists but does not rewrite.
    front.front = FakeApplicationActivation::other();
    ASSERT_TRUE(tap.install());
    EXPECT_EQ(keys.down(returnKey), (KeyStroke{returnKey, 0}));
    front.activate(FakeApplicationActivation::finder(77));
    EXPECT_EQ(tap.finderPID(), 77);
    // listening follows the front program: it turns on when the file manager is activated and off
    // when another program is.
    EXPECT_TRUE(keys.listening);
    EXPECT_EQ(keys.down(returnKey), (KeyStroke{oKey, commandFlag}));
    front.activate(FakeApplicationActivation::other());
    EXPECT_FALSE(keys.listening);
    // The key-up is rewritten whatever is in front or held now.
    EXPECT_EQ(keys.up(returnKey, shiftFlag), (KeyStroke{oKey, commandFlag}));
    // A program without an identifier is not the file manager.
    front.activate(RunningApplication{77, std::nullopt});
    // Same process id as before but no identifier: finderPID is cleared, so the id alone does not
    // make a program the file manager.
    EXPECT_FALSE(tap.finderPID());
}

// prepares counts prepare() calls on the focus port. It stays 0 after a refused install and while
// another program is in front, and becomes 1 only when an activation names the file manager after
// a successful install.
TEST_F(FinderKeyTapTest, TheFocusIsPreparedOnlyOnceTheKeysAreOnAndTheFileManagerIsInFront) {
    front.front = FakeApplicationActivation::finder();
    EXPECT_EQ(focus.prepares, 0) << "the tap is not installed yet";
    // refuse makes the fake key tap fail to create, so install returns false.
    keys.refuse = true;
    EXPECT_FALSE(tap.install());
    EXPECT_EQ(focus.prepares, 0) << "the tap was refused";
    keys.refuse = false;
    front.front = FakeApplicationActivation::other();
    ASSERT_TRUE(tap.install());
    front.activate(FakeApplicationActivation::other());
    EXPECT_EQ(focus.prepares, 0) << "another program in front";
    front.activate(FakeApplicationActivation::finder());
    EXPECT_EQ(focus.prepares, 1);
}

// Auto-repeat sends a second key-down with no key-up; the entry is replaced, not added. The first
// key-up is rewritten and removes the entry, so the second finds none and passes.
TEST_F(FinderKeyTapTest, AutoRepeatReplacesTheEntryAndAKeyUpWithoutOnePassesUnchanged) {
    finderInFront();
    keys.down(deleteKey);
    keys.down(deleteKey);
    EXPECT_EQ(tap.pressed().size(), 1u);
    EXPECT_EQ(keys.up(deleteKey), (KeyStroke{deleteKey, commandFlag}));
    EXPECT_EQ(keys.up(deleteKey), (KeyStroke{deleteKey, 0}));
}

TEST_F(FinderKeyTapTest, InstallRemoveAndTheTapTurnedBackOn) {
    keys.refuse = true;
    EXPECT_FALSE(tap.install());
    EXPECT_FALSE(tap.isInstalled());
    keys.refuse = false;
    front.front = FakeApplicationActivation::finder();
    EXPECT_TRUE(tap.install());
    // A second install on an installed tap does not create again: creates stays 1 and nothing more
    // is logged.
    EXPECT_TRUE(tap.install());
    EXPECT_EQ(keys.creates, 1);
    // A tap-disabled event from the key tap makes the tap enable itself again and logs "tap turned
    // back on".
    keys.send(KeyTapEvent::Type::tapDisabled, {});
    EXPECT_EQ(keys.enables, 1);

    keys.down(returnKey);  // held while the tap goes
    // remove forgets the front program and the pressed table, so the held Return's key-up passes
    // unchanged.
    tap.remove();
    EXPECT_FALSE(keys.isCreated());
    EXPECT_FALSE(tap.finderPID());
    EXPECT_TRUE(tap.pressed().empty());
    EXPECT_EQ(keys.up(returnKey), (KeyStroke{returnKey, 0}));
    front.activate(FakeApplicationActivation::finder());  // no longer observed
    EXPECT_FALSE(tap.finderPID());
    // A second remove destroys nothing more: destroys stays 1.
    tap.remove();
    EXPECT_EQ(keys.destroys, 1);
    // Exactly four lines: the refused install, the one successful install, the re-enable, and a
    // single remove.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"FinderKeys: Finder keys: tap not allowed yet", "FinderKeys: Finder keys: tap on",
                                        "FinderKeys: Finder keys: tap turned back on", "FinderKeys: Finder keys: tap off"}));
}

// focusUsesKeys returning true means the keys are left alone. An unreadable focus, a missing role,
// a settable text selection, a text-like role or a dialog subrole keep the keys. An item list in a
// standard window, or a browser whose window subrole is unknown, lets the tap rewrite. A failed
// settable question counts as not settable.
TEST(FinderKeyFocus, TypingADialogOrAnUnreadableFocusKeepTheKeys) {
    struct Case {
        const char* name;
        FocusReadings readings;
        bool usesKeys;
    };
    const std::string list = "AXOutline";
    const std::string window = "AXStandardWindow";
    const Case cases[] = {
        {"no focused element", {false, list, window, false}, true},
        {"no role", {true, std::nullopt, window, false}, true},
        {"settable text selection", {true, list, window, true}, true},
        {"settable question failed counts as not settable", {true, list, window, std::nullopt}, false},
        {"text field", {true, std::string("AXTextField"), window, false}, true},
        {"text area", {true, std::string("AXTextArea"), window, false}, true},
        {"combo box", {true, std::string("AXComboBox"), window, false}, true},
        {"dialog", {true, list, std::string("AXDialog"), false}, true},
        {"system dialog", {true, list, std::string("AXSystemDialog"), false}, true},
        {"item list in a window", {true, list, window, false}, false},
        {"browser without a window subrole", {true, std::string("AXBrowser"), std::nullopt, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FinderKeyTap::focusUsesKeys(c.readings), c.usesKeys);
    }
}

}  // namespace
