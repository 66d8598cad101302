#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"
#include "PellomarCore/UI/ShortcutRecorder.h"
#include "Xdotool.h"

namespace {

using M = Shortcut::Modifiers;

const Shortcut controlOptionK{40, M::control | M::option};
const Shortcut shiftCommandJ{38, M::shift | M::command};
const Shortcut controlShiftF5{96, M::control | M::shift};  // Ctrl+Alt+F-keys switch virtual terminals in the X server
const Shortcut controlOptionJ{38, M::control | M::option};
const Shortcut controlOptionEscape{53, M::control | M::option};

constexpr int wait = 5000;  // ms; bounded waits for the X server and our event loop

bool typeKeys(const char* keys) {
    return xdotool({"key", keys}).has_value();
}

// Another X client of its own, to hold combinations and to type keys by X key code.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    ~OtherClient() { xcb_disconnect(c_); }
    bool grab(std::uint8_t keyCode, std::uint16_t mods) {
        auto* error =
            xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, mods, keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ungrab(std::uint8_t keyCode, std::uint16_t mods) {
        xcb_ungrab_key(c_, keyCode, root_, mods);
        xcb_flush(c_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // a round trip: done
    }
    // Presses the keys in order, then releases them in reverse.
    void type(const std::vector<std::uint8_t>& keyCodes) {
        for (auto k : keyCodes) xcb_test_fake_input(c_, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = keyCodes.rbegin(); it != keyCodes.rend(); ++it)
            xcb_test_fake_input(c_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    // The window that has the keyboard focus now.
    xcb_window_t focus() {
        auto* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        xcb_window_t window = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }
    std::uint16_t modifierState() {
        auto* reply = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        std::uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

constexpr std::uint8_t controlL = 37, altL = 64, capsLock = 66, keyJ = 44;

class HotKeyDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.isAvailable()) << "needs an X display";
        scope = std::make_unique<GlobalHotKey::BackendScope>(&backend);
        Log::setSink([this](const LogRecord& r) { logged.push_back(r.message); });
    }
    void TearDown() override {
        for (auto& k : keys) k->unregister();
        if (GlobalHotKey::isSuspended()) GlobalHotKey::resumeAll();
        scope.reset();
        Log::setSink({});
    }
    std::shared_ptr<GlobalHotKey> key(int* fired) {
        keys.push_back(GlobalHotKey::make([fired] { ++*fired; }));
        return keys.back();
    }

    XcbHotKeyBackend backend;
    std::unique_ptr<GlobalHotKey::BackendScope> scope;
    XkbKeyboardLayout layout;
    std::vector<std::shared_ptr<GlobalHotKey>> keys;
    std::vector<std::string> logged;
};

TEST_F(HotKeyDesktop, TypedCombinationsFireTheirKeysAlsoWithNumLockOn) {
    int k = 0, j = 0, f5 = 0;
    key(&k)->registerShortcut(controlOptionK);
    key(&j)->registerShortcut(shiftCommandJ);
    key(&f5)->registerShortcut(controlShiftF5);
    ASSERT_TRUE(logged.empty()) << logged.front();

    ASSERT_TRUE(typeKeys("ctrl+alt+k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return k == 1; }, wait));
    ASSERT_TRUE(typeKeys("super+shift+j"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return j == 1; }, wait));
    ASSERT_TRUE(typeKeys("ctrl+shift+F5"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f5 == 1; }, wait));

    OtherClient x;
    ASSERT_TRUE(typeKeys("Num_Lock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (x.modifierState() & XCB_MOD_MASK_2) != 0; }, wait));
    ASSERT_TRUE(typeKeys("ctrl+alt+k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return k == 2; }, wait));
    ASSERT_TRUE(typeKeys("super+shift+j"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return j == 2; }, wait));
    ASSERT_TRUE(typeKeys("Num_Lock"));
    EXPECT_EQ(f5, 1);
}

// The key's action shows one of the program's windows and the window manager
// gives it the focus while the key is still held; the key is released only then
// (and held long enough for the keyboard to repeat it, once). Every press acts
// once: the window is shown, hidden, shown.
TEST_F(HotKeyDesktop, AKeyWhoseActionFocusesOurWindowActsAtEveryPress) {
    QWidget window;
    window.resize(200, 100);
    int k = 0;
    keys.push_back(GlobalHotKey::make([&] {
        ++k;
        if (window.isVisible()) {
            window.hide();
        } else {
            window.show();
            window.activateWindow();
        }
    }));
    keys.back()->registerShortcut(controlOptionK);
    ASSERT_TRUE(logged.empty()) << logged.front();

    OtherClient x;
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+k"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return k == press; }, wait)) << "press " << press;
        const bool shown = press % 2 == 1;
        EXPECT_EQ(window.isVisible(), shown) << "press " << press;
        if (shown) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return x.focus() == window.winId(); }, wait)) << "press " << press;
        }
        if (press == 1) QTest::qWait(1000);  // longer than the keyboard's delay before it repeats
        ASSERT_TRUE(xdotool({"keyup", "ctrl+alt+k"}));
        QTest::qWait(100);
        EXPECT_EQ(k, press) << "a held key acts once";
    }
}

TEST_F(HotKeyDesktop, SuspendedKeysLetTheirCombinationPass) {
    int k = 0;
    key(&k)->registerShortcut(controlOptionK);
    GlobalHotKey::suspendAll();
    ASSERT_TRUE(typeKeys("ctrl+alt+k"));  // not ours now: goes to the window in front
    GlobalHotKey::resumeAll();
    ASSERT_TRUE(typeKeys("ctrl+alt+k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return k >= 1; }, wait));
    QCoreApplication::processEvents();
    EXPECT_EQ(k, 1);  // the X server keeps order: the first press came before the second
}

TEST_F(HotKeyDesktop, ACombinationGrabbedByAnotherClientIsTakenAndNothingOfItIsKept) {
    auto other = std::make_unique<OtherClient>();
    ASSERT_TRUE(other->grab(keyJ, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    int j = 0;
    auto hotKey = key(&j);
    hotKey->registerShortcut(controlOptionJ);
    EXPECT_TRUE(hotKey->isTaken());
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_EQ(logged, std::vector<std::string>{
                          "Shortcut not registered: the key combination is grabbed by another program (X error BadAccess)"});

    // The lock variants we were granted before the refusal were given back.
    OtherClient third;
    EXPECT_TRUE(third.grab(keyJ, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
    third.ungrab(keyJ, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK);

    other.reset();  // the other client goes away
    GlobalHotKey::suspendAll();
    GlobalHotKey::resumeAll();
    EXPECT_FALSE(hotKey->isTaken());
    ASSERT_TRUE(typeKeys("ctrl+alt+j"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return j == 1; }, wait));
}

TEST_F(HotKeyDesktop, GrabsFollowAKeymapChange) {
    int escape = 0;
    key(&escape)->registerShortcut(controlOptionEscape);
    const int renewals = backend.keymapRenewals();
    ASSERT_TRUE(runProgram("setxkbmap", {"-layout", "us", "-option", "caps:escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.keymapRenewals() > renewals; }, wait));
    QCoreApplication::processEvents();  // a burst of changes makes one more renewal at most

    OtherClient x;
    x.type({controlL, altL, capsLock});  // Caps Lock is Escape now
    EXPECT_TRUE(QTest::qWaitFor([&] { return escape == 1; }, wait));
    ASSERT_TRUE(runProgram("setxkbmap", {"-layout", "us", "-option", ""}));
}

TEST_F(HotKeyDesktop, TheRecorderTakesTheProgramsOwnCombinationFromTheKeyboard) {
    int k = 0;
    auto hotKey = key(&k);
    hotKey->registerShortcut(controlOptionK);
    std::optional<Shortcut> stored = controlOptionK;
    QWidget window;
    auto* recorder = new ShortcutRecorder({[&] { return stored; },
                                           [&](const std::optional<Shortcut>& s) {
                                               stored = s;
                                               hotKey->registerShortcut(s);
                                           }},
                                          false, layout, &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, wait));

    recorder->findChild<QPushButton*>()->click();
    ASSERT_TRUE(typeKeys("super+shift+j"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->isRecording(); }, wait));
    EXPECT_EQ(stored, shiftCommandJ);

    recorder->findChild<QPushButton*>()->click();
    ASSERT_TRUE(typeKeys("ctrl+alt+k"));  // the key's own combination is recorded, not acted on
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->isRecording(); }, wait));
    EXPECT_EQ(stored, controlOptionK);
    EXPECT_EQ(k, 0);
    ASSERT_TRUE(typeKeys("ctrl+alt+k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return k == 1; }, wait));
}

}  // namespace
