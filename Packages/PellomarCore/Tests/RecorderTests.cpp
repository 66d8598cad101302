/*
 * Tests ShortcutRecorder in two layers. First, the static shortcutOf turns synthesized key events
 * into stored Shortcuts through an XkbKeyboardLayout. Second, the fixture builds an owner: a
 * stored shortcut, a GlobalHotKey registered on a FakeHotKeyBackend, and a recorder whose getter
 * and setter read and write that value and re-register the hot key. Presses are QKeyEvents that
 * carry the X key code and keysym, sent synchronously to the focused widget. The tests cover which
 * combinations are accepted, clearing, cancelling, hot-key suspension while recording, swallowing
 * key presses, ending recording, the taken warning and the IceWM note.
 */
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"
#include "PellomarCore/Testing/FakeHotKeyBackend.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/UI/ShortcutRecorder.h"

namespace {

using M = Shortcut::Modifiers;

// A key press as the X11 platform delivers it: X key code (evdev code + 8) and keysym.
struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // For example, S has evdev code 31, so its X key code is 39.
    quint32 x11KeyCode;
    quint32 keysym;
};

const Press controlS{Qt::Key_S, Qt::ControlModifier, 39, XKB_KEY_s};
const Press optionS{Qt::Key_S, Qt::AltModifier, 39, XKB_KEY_s};
const Press commandS{Qt::Key_S, Qt::MetaModifier, 39, XKB_KEY_s};
const Press plainS{Qt::Key_S, Qt::NoModifier, 39, XKB_KEY_s};
const Press shiftS{Qt::Key_S, Qt::ShiftModifier, 39, XKB_KEY_S};
// Holds Ctrl+Alt on X code 45; the fixture stores the same combination as Shortcut(40, control |
// option).
const Press controlK{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45, XKB_KEY_k};
const Press backspace{Qt::Key_Backspace, Qt::NoModifier, 22, XKB_KEY_BackSpace};
const Press forwardDelete{Qt::Key_Delete, Qt::ControlModifier, 119, XKB_KEY_Delete};
// Escape carries Control here, so the test shows that Escape cancels even with a modifier held;
// forwardDelete likewise holds Control.
const Press escape{Qt::Key_Escape, Qt::ControlModifier, 9, XKB_KEY_Escape};
const Press controlKey{Qt::Key_Control, Qt::ControlModifier, 37, XKB_KEY_Control_L};
const Press controlCommandS{Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier, 39, XKB_KEY_s};

std::unique_ptr<QKeyEvent> keyEvent(const Press& p) {
    // The X key code goes in as the native scan code and the keysym as the native virtual key,
    // with no native modifiers and no text.
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, p.key, p.modifiers, p.x11KeyCode, p.keysym, 0, QString());
}

struct ConversionCase {
    const char* name;
    Press press;
    std::optional<Shortcut> expected;
};

// The stored code follows the physical key, not the keysym. X code 24 typing a on a French layout
// gives 12, while 38 typing a gives 0. The keypad flag is dropped. A key with no stored code
// (Print) or an event with zero native data gives no shortcut.
TEST(Recorder, KeyEventsBecomeStoredCombinations) {
    XkbKeyboardLayout layout;
    const std::vector<ConversionCase> cases{
        {"control S", controlS, Shortcut(1, M::control)},
        {"super is command, alt is option",
         {Qt::Key_A, Qt::MetaModifier | Qt::AltModifier, 38, XKB_KEY_a},
         Shortcut(0, M::command | M::option)},
        {"shift and command on the left arrow",
         {Qt::Key_Left, Qt::ShiftModifier | Qt::MetaModifier, 113, XKB_KEY_Left},
         Shortcut(123, M::shift | M::command)},
        {"the key where Q is, typing a on a French layout",
         {Qt::Key_A, Qt::ControlModifier, 24, XKB_KEY_a},
         Shortcut(12, M::control)},
        {"shift-tab types ISO_Left_Tab",
         {Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, 23, XKB_KEY_ISO_Left_Tab},
         Shortcut(48, M::shift | M::control)},
        {"caps lock remapped to escape", {Qt::Key_Escape, Qt::NoModifier, 66, XKB_KEY_Escape}, Shortcut(53, 0)},
        {"keypad flag ignored",
         {Qt::Key_1, Qt::KeypadModifier | Qt::ControlModifier, 87, XKB_KEY_KP_1},
         Shortcut(83, M::control)},
        {"F5", {Qt::Key_F5, Qt::AltModifier, 71, XKB_KEY_F5}, Shortcut(96, M::option)},
        {"a key with no stored code", {Qt::Key_Print, Qt::ControlModifier, 107, XKB_KEY_Print}, std::nullopt},
        {"no native data", {Qt::Key_S, Qt::ControlModifier, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary event from keyEvent lives until the end of the full expression, so
        // dereferencing it here is sound.
        EXPECT_EQ(ShortcutRecorder::shortcutOf(*keyEvent(c.press), layout), c.expected);
    }
}

// An owner as a tool would be: a stored shortcut, a hot key registered with it, and
// a recorder bound to both, on a fake hot-key service.
class RecorderTest : public ::testing::Test {
protected:
    // The hot key is registered before the recorder is built, so the recorder gets the current
    // isTaken when it is constructed. The stored value 40 with control and option shows as
    // Ctrl+Alt+K.
    void SetUp() override {
        hotKey = GlobalHotKey::make([this] { ++fired; });
        stored = Shortcut(40, M::control | M::option);  // Ctrl+Alt+K
        hotKey->registerShortcut(stored);
        window = std::make_unique<QWidget>();
        recorder = makeRecorder(window.get());
        window->show();
    }
    void TearDown() override {
        // The window parents the recorder and deletes it, so the raw pointer is nulled first.
        // Resuming hot keys and resetting the language stop a test's state from leaking into the
        // next.
        recorder = nullptr;
        window.reset();
        hotKey->unregister();
        if (GlobalHotKey::isSuspended()) GlobalHotKey::resumeAll();
        Localization::setLanguage("");
    }
    ShortcutRecorder* makeRecorder(QWidget* parent) {
        // The setter both stores and re-registers, so every recorded or cleared value reaches the
        // hot key. Passing nullopt unregisters it, as the clear-button test checks.
        auto* r = new ShortcutRecorder({[this] { return stored; },
                                        [this](const std::optional<Shortcut>& s) {
                                            stored = s;
                                            hotKey->registerShortcut(s);
                                        }},
                                       hotKey->isTaken(), layout, parent);
        // Held here rather than with keepWithWidget, whose holder lookup takes the widget's layout for it.
        subscriptions.add(hotKey->isTakenChanged.connect([r = QPointer<ShortcutRecorder>(r)](bool taken) {
            // The QPointer turns a taken-change that arrives after the recorder is gone into a
            // no-op.
            if (r) r->setTaken(taken);
        }));
        return r;
    }
    void type(const Press& p) {
        auto event = keyEvent(p);
        // Falls back to the window when nothing has focus; sendEvent delivers before returning.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), event.get());
    }
    // Each lookup takes the first child of that type, so these helpers assume the recorder has one
    // such child.
    QPushButton* button() { return recorder->findChild<QPushButton*>(); }
    QToolButton* clearButton() { return recorder->findChild<QToolButton*>(); }
    QLabel* warning() { return recorder->findChild<QLabel*>(); }
    void startRecording() {
        button()->click();
        // A failed ASSERT here only returns from this helper; the calling test goes on.
        ASSERT_TRUE(recorder->isRecording());
    }

    XkbKeyboardLayout layout;  // no X display here: the system's default layout (US)
    FakeHotKeyBackend backend;
    // Members are destroyed in reverse order, so hotKey goes before this scope, and the scope goes
    // before the backend it installed.
    GlobalHotKey::BackendScope backendScope{&backend};
    std::shared_ptr<GlobalHotKey> hotKey;
    std::optional<Shortcut> stored;
    int fired = 0;
    std::unique_ptr<QWidget> window;
    ShortcutRecorder* recorder = nullptr;
    SubscriptionBag subscriptions;
};

// The clear button is hidden while recording. An accepted Ctrl+S ends recording at once and stores
// key code 1 with control.
TEST_F(RecorderTest, ShowsTheShortcutAndRecordsAnAcceptableCombination) {
    EXPECT_EQ(button()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_FALSE(clearButton()->isHidden());
    startRecording();
    EXPECT_EQ(button()->text(), QString::fromUtf8("Type a shortcut\u2026"));
    EXPECT_TRUE(clearButton()->isHidden());
    type(controlS);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored, Shortcut(1, M::control));
    EXPECT_EQ(button()->text(), QStringLiteral("Ctrl+S"));
}

TEST_F(RecorderTest, EachOfControlOptionAndCommandIsAccepted) {
    // Each accepted press replaces the previous one, so after the loop only commandS's modifiers
    // remain.
    for (const auto& p : {controlS, optionS, commandS}) {
        startRecording();
        type(p);
        EXPECT_FALSE(recorder->isRecording());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->keyCode, 1u);
    }
    EXPECT_EQ(stored, Shortcut(1, M::command));
}

TEST_F(RecorderTest, UnacceptableKeysKeepRecording) {
    startRecording();
    // A plain key, Shift alone, a bare modifier key, and Ctrl+Print (no stored code) all leave
    // recording on and the stored value untouched.
    for (const auto& p : {plainS, shiftS, controlKey, Press{Qt::Key_Print, Qt::ControlModifier, 107, XKB_KEY_Print}}) {
        type(p);
        EXPECT_TRUE(recorder->isRecording());
    }
    EXPECT_EQ(stored, Shortcut(40, M::control | M::option));
    type(controlS);
    EXPECT_EQ(stored, Shortcut(1, M::control));
}

TEST_F(RecorderTest, DeleteAndForwardDeleteClearEscapeKeeps) {
    startRecording();
    // Escape cancels without change even with Control held.
    type(escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored, Shortcut(40, M::control | M::option));

    for (const auto& p : {backspace, forwardDelete}) {
        // The value is restored and refresh called each round, so there is a shortcut for
        // Backspace or Control+Delete to clear.
        stored = Shortcut(40, M::control | M::option);
        recorder->refresh();
        startRecording();
        type(p);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(stored, std::nullopt);
        EXPECT_EQ(button()->text(), "None");
        EXPECT_TRUE(clearButton()->isHidden());
    }
}

// Clearing works without recording and unregisters the hot key through the setter.
TEST_F(RecorderTest, TheClearButtonClearsTheShortcut) {
    clearButton()->click();
    EXPECT_EQ(stored, std::nullopt);
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_EQ(button()->text(), "None");
    EXPECT_TRUE(clearButton()->isHidden());
}

// Starting to record suspends all hot keys. backend.press then returns false: the combination is
// not taken, so it can be recorded. Typing the recorder's own Ctrl+Alt+K stores it again without
// firing and ends the suspension. After that, both hot keys fire.
TEST_F(RecorderTest, HotKeysAreSuspendedWhileRecordingSoTheirCombinationIsRecorded) {
    int otherFired = 0;
    auto other = GlobalHotKey::make([&] { ++otherFired; });
    other->registerShortcut(Shortcut(1, M::control));
    startRecording();
    EXPECT_TRUE(GlobalHotKey::isSuspended());
    EXPECT_FALSE(backend.press(Shortcut(1, M::control)));  // reaches the program in front as a key press
    type(controlK);                                        // the recorder's own Ctrl+Alt+K, typed again
    EXPECT_FALSE(GlobalHotKey::isSuspended());
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(stored, Shortcut(40, M::control | M::option));
    EXPECT_TRUE(backend.press(Shortcut(40, M::control | M::option)));
    EXPECT_TRUE(backend.press(Shortcut(1, M::control)));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(otherFired, 1);
    other->unregister();
}

TEST_F(RecorderTest, KeyPressesDoNotReachTheProgramsWindowsWhileRecording) {
    auto* field = new QLineEdit(window.get());
    field->show();
    startRecording();
    auto event = keyEvent(plainS);
    // While recording, the press is swallowed before the line edit sees it; after stop the same
    // key, now with text, types s.
    QApplication::sendEvent(field, event.get());
    EXPECT_TRUE(field->text().isEmpty());
    recorder->stop();
    auto after = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, 39, XKB_KEY_s, 0, "s");
    QApplication::sendEvent(field, after.get());
    EXPECT_EQ(field->text(), "s");
}

// Clicking again, hiding the window and deleting the recorder each end recording and lift the
// suspension. The Ctrl+S typed after deletion leaves stored as it was, so no key monitor outlived
// the recorder.
TEST_F(RecorderTest, ASecondClickHidingOrDestroyingTheRecorderEndsRecording) {
    startRecording();
    button()->click();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(GlobalHotKey::isSuspended());

    startRecording();
    window->hide();  // the settings window closes
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(GlobalHotKey::isSuspended());
    window->show();

    startRecording();
    delete recorder;
    recorder = nullptr;
    EXPECT_FALSE(GlobalHotKey::isSuspended());
    EXPECT_TRUE(backend.press(Shortcut(40, M::control | M::option)));
    EXPECT_EQ(fired, 1);
    type(controlS);  // no monitor left behind
    EXPECT_EQ(stored, Shortcut(40, M::control | M::option));
}

TEST_F(RecorderTest, TheTakenWarningIsHiddenWhileRecordingAndReflectsTheNewShortcut) {
    // Ctrl+S is marked as held by another program. The fresh recorder starts with Ctrl+Alt+K,
    // which is free, so its warning starts hidden. It appears in Dutch once Ctrl+S is recorded and
    // the hot key reports taken. Recording hides it, and the free Alt+S keeps it hidden.
    Localization::setLanguage("nl");
    backend.heldElsewhere.insert(FakeHotKeyBackend::combination(Shortcut(1, M::control)));
    auto* fresh = makeRecorder(window.get());
    fresh->show();
    EXPECT_TRUE(fresh->findChild<QLabel*>()->isHidden());
    fresh->findChild<QPushButton*>()->click();
    type(controlS);
    EXPECT_TRUE(hotKey->isTaken());
    QLabel* label = fresh->findChild<QLabel*>();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QString::fromUtf8("Een andere app gebruikt deze sneltoets al. Kies een andere."));
    EXPECT_EQ(fresh->findChild<QPushButton*>()->accessibleDescription(), "Druk om een nieuwe sneltoets op te nemen");

    fresh->findChild<QPushButton*>()->click();
    EXPECT_TRUE(label->isHidden());  // hidden while recording
    EXPECT_EQ(fresh->findChild<QPushButton*>()->text(), QString::fromUtf8("Typ een sneltoets\u2026"));
    type(optionS);
    EXPECT_FALSE(hotKey->isTaken());
    EXPECT_TRUE(label->isHidden());
}

// IceWM takes a Super pressed after Ctrl for its own menu: there the note
// under the button follows the shortcut shown and the window manager's name.
TEST_F(RecorderTest, UnderIceWMTheNoteSaysToPressSuperFirstWhileTheShortcutShownHoldsSuperAndAnotherKey) {
    // The note is found by its object name "superFirst". Refreshing the manager name re-evaluates
    // it without a new recording. The versioned IceWM name counts as IceWM.
    FakeWindowSystem windows;
    windows.managerName = "Openbox";
    WindowManagerName manager(&windows);
    manager.refresh();
    recorder->followWindowManager(manager);
    auto* note = recorder->findChild<QLabel*>(QStringLiteral("superFirst"));
    ASSERT_NE(note, nullptr);

    startRecording();
    type(controlCommandS);
    EXPECT_EQ(stored, Shortcut(1, M::control | M::command));
    EXPECT_TRUE(note->isHidden());  // not under Openbox

    windows.managerName = "IceWM 3.3.1 (Linux 6.1.0/x86_64)";
    manager.refresh();
    EXPECT_FALSE(note->isHidden());
    startRecording();
    EXPECT_TRUE(note->isHidden());  // the button asks for keys: there is no shortcut to talk about
    type(commandS);                 // Super alone needs no order
    EXPECT_TRUE(note->isHidden());
    startRecording();
    type(controlCommandS);
    EXPECT_FALSE(note->isHidden());
    clearButton()->click();
    EXPECT_TRUE(note->isHidden());
    recorder = nullptr;
    window.reset();  // the recorder goes before the name it follows
}

}  // namespace
