#include "FinderKeysTool/Linux/X11KeyTap.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lock modifiers a grab is made for, so that Caps Lock and Num Lock do not stop it.
constexpr std::array<std::uint16_t, 4> lockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The platform key codes of the tapped keys, by X keysym.
constexpr std::array<std::pair<xcb_keysym_t, std::int64_t>, 4> tappedKeys{{
    {XK_Return, FinderKeyMap::returnKey},
    {XK_BackSpace, FinderKeyMap::deleteKey},
    {XK_Delete, FinderKeyMap::forwardDeleteKey},
    {XK_F2, FinderKeyMap::f2Key},
}};

std::uint64_t platformFlags(std::uint16_t state) {
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_LOCK) flags |= FinderKeyMap::capsLockFlag;
    if (state & XCB_MOD_MASK_SHIFT) flags |= FinderKeyMap::shiftFlag;
    if (state & XCB_MOD_MASK_CONTROL) flags |= FinderKeyMap::controlFlag;
    if (state & XCB_MOD_MASK_1) flags |= FinderKeyMap::optionFlag;
    if (state & XCB_MOD_MASK_4) flags |= FinderKeyMap::commandFlag;
    return flags;
}

// How long the key events queued behind a rewritten press may take to be
// collected; past it the replacement goes first and the rest as they come.
constexpr std::chrono::milliseconds drainLimit(500);

// One key event taken from the keyboard to be pressed again in its place.
struct Queued {
    std::uint8_t type;  // XCB_KEY_PRESS or XCB_KEY_RELEASE
    xcb_keycode_t code;
};

// One press waiting for the main thread's answer.
struct Question {
    enum class State { waiting, taken, answered, abandoned };
    std::mutex mutex;
    std::condition_variable answered;
    State state = State::waiting;
    std::optional<KeyStroke> replacement;
};

}  // namespace

// The handler lives here, reached only on the main thread; the grab thread
// reaches it through tasks posted to the scheduler, which find it gone after destroy().
struct HandlerBox {
    KeyTap::Handler handler;
};

struct X11KeyTap::Thread {
    Scheduler& scheduler;
    std::chrono::milliseconds watchdog;
    std::shared_ptr<HandlerBox> handler;
    X11Support::Connection ownedConnection;  // a connection of the thread's own
    xcb_connection_t* connection = nullptr;  // ownedConnection, at hand
    xcb_window_t root = 0;
    xcb_window_t wakeWindow = 0;                      // a message to it ends the thread
    std::map<xcb_keycode_t, std::int64_t> keys;       // grabbed code -> platform key code
    std::map<xcb_keysym_t, xcb_keycode_t> codeOfSym;  // for posting
    std::map<xcb_keycode_t, int> posted;              // our own presses still to come back through the grab
    std::set<xcb_keycode_t> modifierCodes;            // keys that are modifiers: never pressed again by us
    xcb_keycode_t marker = 0;                         // a key code with no symbol, pressed to mark a point in the key stream
    bool stopping = false;                            // the wake message came while keys were collected
    std::mutex grabMutex;
    bool listening = false;
    std::thread worker;

    Thread(Scheduler& s, std::chrono::milliseconds w, KeyTap::Handler h)
        : scheduler(s), watchdog(w), handler(std::make_shared<HandlerBox>(HandlerBox{std::move(h)})) {}

    ~Thread() {
        if (worker.joinable()) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = wakeWindow;
            message.type = XCB_ATOM_NOTICE;
            xcb_send_event(connection, 0, wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(connection);
            worker.join();
        }
    }

    bool connect() {
        ownedConnection = X11Support::openConnection();
        if (!ownedConnection) return false;
        connection = ownedConnection.get();
        const auto* xtest = xcb_get_extension_data(connection, &xcb_test_id);
        if (!xtest || !xtest->present) return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        wakeWindow = xcb_generate_id(connection);
        xcb_create_window(connection, 0, wakeWindow, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                    &xcb_key_symbols_free);
        for (const auto& [sym, platform] : tappedKeys) {
            std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols.get(), sym),
                                                                       &std::free);
            if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return false;
            codeOfSym[sym] = codes.get()[0];
            // A key that the file manager is given as it was is never held up:
            // only keys with another key for the file manager are grabbed.
            const auto replacement = FinderKeyMap::replacement(platform);
            if (replacement && fileManagerKey(*replacement) != 0 && fileManagerKey(*replacement) != sym) {
                keys[codes.get()[0]] = platform;
            }
        }
        const xcb_setup_t* setup = xcb_get_setup(connection);
        for (int code = setup->max_keycode; code >= setup->min_keycode && !marker; --code) {
            bool unused = true;
            for (int column = 0; column < 4 && unused; ++column) {
                unused = xcb_key_symbols_get_keysym(symbols.get(), static_cast<xcb_keycode_t>(code), column) == XCB_NO_SYMBOL;
            }
            if (unused) marker = static_cast<xcb_keycode_t>(code);
        }
        if (auto* reply = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(reply); ++i) {
                if (codes[i]) modifierCodes.insert(codes[i]);
            }
            std::free(reply);
        }
        return true;
    }

    // Grabs every key, or none: false when another program holds one.
    bool grab() {
        std::vector<xcb_void_cookie_t> cookies;
        for (const auto& entry : keys) {
            for (auto modifiers : lockVariants) {
                cookies.push_back(
                    xcb_grab_key_checked(connection, 1, root, modifiers, entry.first, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
            }
        }
        bool ok = true;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                ok = false;
                std::free(error);
            }
        }
        if (!ok) ungrab();
        return ok;
    }

    void ungrab() {
        for (const auto& entry : keys) {
            for (auto modifiers : lockVariants) xcb_ungrab_key(connection, entry.first, root, modifiers);
        }
        // A round trip: the grabs are gone before the caller goes on.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void setListening(bool on) {
        std::lock_guard lock(grabMutex);
        if (on == listening) return;
        listening = on;
        if (on) {
            grab();
        } else {
            ungrab();
        }
    }

    void release(std::uint8_t mode, xcb_timestamp_t time) {
        xcb_allow_events(connection, mode, time);
        xcb_flush(connection);
    }

    // Asks the main thread about one press; none when it does not answer in time.
    std::optional<KeyStroke> ask(std::int64_t keyCode, std::uint64_t flags) {
        auto question = std::make_shared<Question>();
        std::weak_ptr<HandlerBox> weakHandler = handler;
        scheduler.post([question, weakHandler, keyCode, flags] {
            {
                std::lock_guard lock(question->mutex);
                if (question->state == Question::State::abandoned) return;
                question->state = Question::State::taken;
            }
            std::optional<KeyStroke> replacement;
            if (auto box = weakHandler.lock(); box && box->handler) {
                replacement = box->handler(KeyTapEvent{KeyTapEvent::Type::keyDown, {keyCode, flags}});
                // The replacement is pressed and released at once, so the
                // key-up is answered now too.
                if (replacement) box->handler(KeyTapEvent{KeyTapEvent::Type::keyUp, {keyCode, flags}});
            }
            std::lock_guard lock(question->mutex);
            question->replacement = replacement;
            question->state = Question::State::answered;
            question->answered.notify_all();
        });
        std::unique_lock lock(question->mutex);
        const auto taken = [&] { return question->state != Question::State::waiting; };
        if (!question->answered.wait_until(lock, Clock::now() + watchdog, taken)) {
            question->state = Question::State::abandoned;
            return std::nullopt;
        }
        // The handler runs (its focus questions are bounded): wait for it a little longer.
        question->answered.wait_until(lock, Clock::now() + 4 * watchdog,
                                      [&] { return question->state == Question::State::answered; });
        if (question->state != Question::State::answered) return std::nullopt;
        return question->replacement;
    }

    void post(std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void press(xcb_keycode_t code) {
        post(XCB_KEY_PRESS, code);
        post(XCB_KEY_RELEASE, code);
    }

    // The next key event, or none when the deadline passes or the thread is to end.
    xcb_generic_event_t* nextKeyEvent(Clock::time_point deadline) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const std::uint8_t type = event->response_type & 0x7f;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) return event;
                if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(event)->window == wakeWindow) {
                    stopping = true;
                }
                std::free(event);
                if (stopping) return nullptr;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(connection)) return nullptr;
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(left));
        }
    }

    // Takes the key events the keyboard queued behind the held press while the
    // main thread decided: the press's grab becomes a grab of the whole
    // keyboard, a marker key is pressed at the end of the queue, and the queue
    // is let through one event at a time, to us only, up to the marker. The
    // keyboard stays frozen afterwards. False when that could not be done in
    // time (what was taken is in `taken` all the same).
    bool takeQueued(xcb_timestamp_t time, std::vector<Queued>& taken) {
        if (!marker) return false;
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grabbed(
            xcb_grab_keyboard_reply(
                connection, xcb_grab_keyboard(connection, 0, root, time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC), nullptr),
            &std::free);
        if (!grabbed || grabbed->status != XCB_GRAB_STATUS_SUCCESS) return false;
        press(marker);
        const auto deadline = Clock::now() + drainLimit;
        for (;;) {
            xcb_allow_events(connection, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(connection);
            xcb_generic_event_t* event = nextKeyEvent(deadline);
            if (!event) return false;
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const std::uint8_t type = event->response_type & 0x7f;
            const xcb_keycode_t code = key->detail;
            std::free(event);
            if (code == marker) {
                if (type == XCB_KEY_RELEASE) return true;
                continue;
            }
            taken.push_back({type, code});
        }
    }

    // Presses again, after the replacement, what was taken from the queue, in
    // its order. A press with its release among the taken events goes as it
    // was, modifiers too (the keyboard's state already ended where the user
    // left it, and goes through the same states again). A key still held is
    // pressed and released at once: its own release comes later and finds
    // nothing held, and a key held down through XTEST would stay down there.
    // A modifier still held, or a release whose press came before, is left
    // out: the keyboard's state already holds it. The held press's own first
    // release is not passed on.
    void pressAgain(const std::vector<Queued>& taken, xcb_keycode_t heldKey) {
        std::vector<bool> skip(taken.size(), false), paired(taken.size(), false);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            if (taken[i].type == XCB_KEY_RELEASE && taken[i].code == heldKey) {
                skip[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            if (skip[i] || taken[i].type != XCB_KEY_PRESS || paired[i]) continue;
            for (std::size_t j = i + 1; j < taken.size(); ++j) {
                if (!skip[j] && !paired[j] && taken[j].code == taken[i].code && taken[j].type == XCB_KEY_RELEASE) {
                    paired[i] = paired[j] = true;
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            if (skip[i]) continue;
            if (paired[i]) {
                post(taken[i].type, taken[i].code);
            } else if (taken[i].type == XCB_KEY_PRESS && !modifierCodes.count(taken[i].code)) {
                press(taken[i].code);
            }
        }
    }

    void onPress(const xcb_key_press_event_t& event) {
        const auto key = keys.find(event.detail);
        if (key == keys.end()) return release(XCB_ALLOW_REPLAY_KEYBOARD, event.time);
        if (auto own = posted.find(event.detail); own != posted.end() && own->second > 0) {
            --own->second;  // our own replacement coming back through the grab
            return release(XCB_ALLOW_REPLAY_KEYBOARD, event.time);
        }
        const auto replacement = ask(key->second, platformFlags(event.state));
        const xcb_keysym_t target = replacement ? fileManagerKey(*replacement) : 0;
        const auto targetCode = codeOfSym.find(target);
        if (!replacement || targetCode == codeOfSym.end() || targetCode->first == 0 || targetCode->second == event.detail) {
            return release(XCB_ALLOW_REPLAY_KEYBOARD, event.time);
        }
        // Take the press and give the file manager its key in the press's place:
        // the keys typed while the answer was awaited are taken from the queue
        // and pressed again after the replacement, all while the keyboard
        // stays frozen, then the keyboard is let go.
        // Where that fails (no free key code for the marker, or the queue does
        // not come through in time) the keyboard is let go first, and the
        // replacement follows what was typed meanwhile.
        std::vector<Queued> taken;
        const bool inOrder = takeQueued(event.time, taken);
        if (!inOrder) {
            xcb_allow_events(connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        }
        if (keys.count(targetCode->second)) ++posted[targetCode->second];
        press(targetCode->second);
        pressAgain(taken, event.detail);
        if (inOrder) xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }

    void run() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                onPress(*reinterpret_cast<xcb_key_press_event_t*>(event));
                if (stopping) {
                    std::free(event);
                    return;
                }
            } else if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(event)->window == wakeWindow) {
                std::free(event);
                return;
            }
            std::free(event);
        }
    }
};

X11KeyTap::X11KeyTap(Scheduler& scheduler, std::chrono::milliseconds watchdog) : scheduler_(scheduler), watchdog_(watchdog) {}

X11KeyTap::~X11KeyTap() {
    destroy();
}

bool X11KeyTap::create(Handler handler) {
    destroy();
    auto thread = std::make_unique<Thread>(scheduler_, watchdog_, std::move(handler));
    if (!thread->connect()) return false;
    // Grabbing once proves that no other program holds the keys; the grabs
    // then stay only while listening.
    if (!thread->grab()) return false;
    thread->ungrab();
    thread->worker = std::thread([t = thread.get()] { t->run(); });
    thread_ = std::move(thread);
    return true;
}

void X11KeyTap::enable() {
    if (!thread_) return;
    std::lock_guard lock(thread_->grabMutex);
    if (thread_->listening) thread_->grab();
}

void X11KeyTap::destroy() {
    if (!thread_) return;
    thread_->handler->handler = nullptr;  // tasks still queued find no handler
    thread_->setListening(false);
    thread_.reset();
}

void X11KeyTap::setListening(bool listening) {
    if (thread_) thread_->setListening(listening);
}

unsigned X11KeyTap::fileManagerKey(const KeyStroke& stroke) {
    using namespace FinderKeyMap;
    if (stroke == KeyStroke{oKey, commandFlag}) return XK_Return;       // open
    if (stroke == KeyStroke{returnKey, 0}) return XK_F2;                // rename
    if (stroke == KeyStroke{deleteKey, commandFlag}) return XK_Delete;  // move to the bin
    return 0;
}
