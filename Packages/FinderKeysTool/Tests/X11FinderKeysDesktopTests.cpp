/*
 * Runs against a real X server. Receiver opens its own xcb connection with a mapped window that
 * carries an application ID and a process id. It takes the focus through the window manager,
 * records the keysyms of the key presses it receives, and types through XTEST. The X11KeyTap tests
 * create the tap with a handler, turn listening on, type, and read what reached the window. They
 * run a ManualScheduler in between, and handler calls happen only when the scheduler runs. The
 * last test checks that X11FrontApplications names the focused window's program and reports
 * changes.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FinderKeysTool/Linux/X11FrontApplications.h"
#include "FinderKeysTool/Linux/X11KeyTap.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Testing/ManualScheduler.h"

namespace {

// A window of our own on the private desktop that takes the focus and
// records the keysyms of the key presses it receives; it also presses keys
// through XTEST as a user would.
class Receiver {
public:
    // Connects to the default display. The window asks for key presses and structure changes only,
    // so collect() sees no key releases.
    explicit Receiver(const char* applicationID, std::uint32_t pid) {
        c_ = xcb_connect(nullptr, nullptr);
        symbols_ = xcb_key_symbols_alloc(c_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // These two properties are what the front-program test expects back as the identifier and
        // the process id; the pid is one 32-bit cardinal.
        setText("_GTK_APPLICATION_ID", applicationID);
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    // Disconnecting also makes the server drop this client's window.
    ~Receiver() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(c_);
    }

    // Mapped, focused and named active by the window manager.
    bool focus() {
        // Retried for up to 5000 ms. Each try drains pending events, sets the input focus, asks
        // the window manager to activate the window, then succeeds only if the server reports this
        // window as focused.
        return QTest::qWaitFor(
            [&] {
                collect();
                xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
                activate();
                std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
                    xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
                return reply && reply->focus == window_;
            },
            5000);
    }

    void activate() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        // Sent to the root with substructure masks so the window manager, not this window,
        // receives the activation request.
        xcb_send_event(c_, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }

    // Order is modifier down, key down, key up, modifier up, so the key is seen with the modifier
    // held.
    void press(xcb_keysym_t sym, xcb_keysym_t modifier = 0) {
        const xcb_keycode_t key = code(sym);
        const xcb_keycode_t mod = modifier ? code(modifier) : 0;
        if (mod) xcb_test_fake_input(c_, XCB_KEY_PRESS, mod, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (mod) xcb_test_fake_input(c_, XCB_KEY_RELEASE, mod, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // A round trip: the server has taken the keys before the test goes on.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // Waits for the next key press to arrive, running the scheduler's tasks
    // meanwhile when one is given (the main thread answering the tap).
    xcb_keysym_t next(ManualScheduler* scheduler) {
        // Stays 0 if nothing arrives within 5000 ms, so the caller's comparison fails instead of
        // hanging.
        xcb_keysym_t got = 0;
        (void)QTest::qWaitFor(
            [&] {
                // The tap's questions to the handler are queued on this scheduler, so running it
                // here is what answers a held press.
                if (scheduler) scheduler->runPending();
                collect();
                if (received_.empty()) return false;
                got = received_.front();
                // Keysyms are taken first in, first out, in arrival order.
                received_.erase(received_.begin());
                return true;
            },
            5000);
        return got;
    }

    xcb_window_t window() const { return window_; }

private:
    void collect() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            // Masking with 0x7f drops the bit that marks events sent by another client, so those
            // count as key presses too.
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                // Column 1 is read while Shift is held, so a shifted letter records as its
                // capital.
                received_.push_back(xcb_key_symbols_get_keysym(symbols_, key->detail, key->state & XCB_MOD_MASK_SHIFT ? 1 : 0));
            }
            std::free(event);
        }
    }
    xcb_keycode_t code(xcb_keysym_t sym) {
        // The returned keycode list is malloc'd and freed here; the first code is used, or 0 when
        // the keysym has none.
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols_, sym), &std::free);
        return codes ? codes.get()[0] : 0;
    }
    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
        // Falls back to XCB_ATOM_NONE when the reply fails.
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    // Written as an 8-bit UTF8_STRING of the string's byte length, without the terminator.
    void setText(const char* property, const char* value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(property), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(std::strlen(value)), value);
    }

    xcb_connection_t* c_;
    xcb_key_symbols_t* symbols_;
    xcb_window_t window_;
    std::vector<xcb_keysym_t> received_;
};

TEST(X11KeyTap, RewritesGrabbedKeysForTheFileManagerAndLetsTheRestPass) {
    Receiver receiver("org.gnome.Nautilus", 4242);
    ASSERT_TRUE(receiver.focus());
    ManualClock clock;
    ManualScheduler scheduler(clock);
    X11KeyTap tap(scheduler);
    std::vector<KeyTapEvent> asked;
    // Every event the handler gets is recorded. F2 returns nullopt so it passes; other keys get
    // FinderKeyMap's replacement.
    ASSERT_TRUE(tap.create([&](const KeyTapEvent& event) -> std::optional<KeyStroke> {
        asked.push_back(event);
        if (event.stroke.keyCode == FinderKeyMap::f2Key) return std::nullopt;
        return FinderKeyMap::replacement(event.stroke.keyCode);
    }));
    tap.setListening(true);

    receiver.press(XK_BackSpace);  // moves to the bin: the file manager's Delete
    // The window receives Delete for BackSpace, so the tap rewrote the key before it was
    // delivered.
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_Delete));
    ASSERT_EQ(asked.size(), 2u);  // its key-down, then its key-up at once
    EXPECT_EQ(asked[0].type, KeyTapEvent::Type::keyDown);
    EXPECT_EQ(asked[0].stroke, (KeyStroke{FinderKeyMap::deleteKey, 0}));
    EXPECT_EQ(asked[1].type, KeyTapEvent::Type::keyUp);

    receiver.press(XK_Return);  // opens: the file manager's own Return, passed as it was
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_Return));
    receiver.press(XK_F2);  // the handler lets it pass
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_F2));
    receiver.press(XK_Delete);
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_Delete));

    // With Shift held the key is not grabbed and the handler is not asked.
    asked.clear();
    receiver.press(XK_BackSpace, XK_Shift_L);
    // The Shift press itself reaches the window first as its own keysym.
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_Shift_L));
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_BackSpace));
    EXPECT_TRUE(asked.empty());

    // Not listening (another program in front): nothing is grabbed.
    tap.setListening(false);
    receiver.press(XK_BackSpace);
    EXPECT_EQ(receiver.next(&scheduler), static_cast<xcb_keysym_t>(XK_BackSpace));
    EXPECT_TRUE(asked.empty());
    tap.destroy();
}

// Keys typed while the main thread decides wait behind the held press; the
// window gets them after the replacement, in the order they were typed.
TEST(X11KeyTap, KeysTypedWhileTheAnswerIsAwaitedFollowTheReplacementInOrder) {
    using Keys = std::vector<xcb_keysym_t>;
    struct Stroke {
        xcb_keysym_t key, modifier;
    };
    // Each case types all its keys before the scheduler runs, then drains exactly the expected
    // number. A leftover or missing key would shift the next case's results.
    struct Case {
        const char* name;
        std::vector<Stroke> typed;
        Keys received;
    };
    const Case cases[] = {
        {"a letter", {{XK_BackSpace, 0}, {XK_d, 0}}, {XK_Delete, XK_d}},
        {"two held presses", {{XK_BackSpace, 0}, {XK_d, 0}, {XK_BackSpace, 0}, {XK_e, 0}}, {XK_Delete, XK_d, XK_Delete, XK_e}},
        {"a capital", {{XK_BackSpace, 0}, {XK_d, XK_Shift_L}, {XK_e, 0}}, {XK_Delete, XK_Shift_L, XK_D, XK_e}},
        {"a key that passes", {{XK_BackSpace, 0}, {XK_Return, 0}, {XK_d, 0}}, {XK_Delete, XK_Return, XK_d}},
    };
    Receiver receiver("org.gnome.Nautilus", 4242);
    ASSERT_TRUE(receiver.focus());
    ManualClock clock;
    ManualScheduler scheduler(clock);
    // A long watchdog: the keys are typed before the scheduler answers.
    X11KeyTap tap(scheduler, std::chrono::milliseconds(3000));
    // One tap serves every case in turn.
    ASSERT_TRUE(tap.create([](const KeyTapEvent& event) { return FinderKeyMap::replacement(event.stroke.keyCode); }));
    tap.setListening(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Stroke& stroke : c.typed) receiver.press(stroke.key, stroke.modifier);
        Keys received;
        for (std::size_t i = 0; i < c.received.size(); ++i) received.push_back(receiver.next(&scheduler));
        EXPECT_EQ(received, c.received);
    }
    tap.destroy();
}

// The scheduler is never run, so the handler is never answered in time. After the watchdog each
// original key reaches the window unchanged.
TEST(X11KeyTap, AMainThreadThatDoesNotAnswerNeverFreezesTheKeyboard) {
    Receiver receiver("org.gnome.Nautilus", 4242);
    ASSERT_TRUE(receiver.focus());
    ManualClock clock;
    ManualScheduler scheduler(clock);  // never run: the main thread is "busy"
    X11KeyTap tap(scheduler);
    int asked = 0;
    ASSERT_TRUE(tap.create([&](const KeyTapEvent&) -> std::optional<KeyStroke> {
        ++asked;
        return KeyStroke{FinderKeyMap::deleteKey, FinderKeyMap::commandFlag};
    }));
    tap.setListening(true);
    receiver.press(XK_BackSpace);
    // nullptr: next() only waits and collects, without running the scheduler.
    EXPECT_EQ(receiver.next(nullptr), static_cast<xcb_keysym_t>(XK_BackSpace));
    receiver.press(XK_Return);
    EXPECT_EQ(receiver.next(nullptr), static_cast<xcb_keysym_t>(XK_Return));
    // The late answers find the presses gone and are not asked.
    scheduler.runPending();
    EXPECT_EQ(asked, 0);
    tap.destroy();
}

// Uses its own XcbClient. The front program is found by polling frontmost(), and a later focus
// change must reach the observer.
TEST(X11FrontApplications, NamesTheFrontProgramAndTheFileManagerAndFollowsChanges) {
    XcbClient x11;
    X11FrontApplications front(x11);
    Receiver files("org.gnome.Nautilus", 4242);
    ASSERT_TRUE(files.focus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return front.frontmost() && front.frontmost()->processIdentifier == 4242; }, 5000));
    EXPECT_EQ(front.frontmost()->bundleIdentifier, std::string(FinderAutomation::finderBundleIdentifier));

    std::vector<std::optional<RunningApplication>> seen;
    // The subscription is kept for the rest of the test, so changes keep arriving in seen.
    Subscription watch = front.observe([&](std::optional<RunningApplication> application) { seen.push_back(application); });
    Receiver editor("org.example.Editor", 5353);
    ASSERT_TRUE(editor.focus());
    // The editor's id and application ID come back as the new front program's process id and
    // identifier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty() && seen.back() && seen.back()->processIdentifier == 5353; }, 5000));
    EXPECT_EQ(seen.back()->bundleIdentifier, std::string("org.example.Editor"));
}

}  // namespace
