#include "FinderKeysTool/Linux/X11KeyTap.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t wakeWindow = 0;                      // a message to it ends the thread
    std::map<xcb_keycode_t, std::int64_t> keys;       // grabbed code -> platform key code
    std::map<xcb_keysym_t, xcb_keycode_t> codeOfSym;  // for posting
    std::map<xcb_keycode_t, int> posted;              // our own presses still to come back through the grab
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
        if (connection) xcb_disconnect(connection);
    }

    bool connect() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return false;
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
            keys[codes.get()[0]] = platform;
            codeOfSym[sym] = codes.get()[0];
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

    void press(xcb_keycode_t code) {
        xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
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
        // Take the press, end the grab it started so that the posted keys reach
        // the focused window, and press the file manager's key instead.
        xcb_allow_events(connection, XCB_ALLOW_ASYNC_KEYBOARD, event.time);
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        if (keys.count(targetCode->second)) ++posted[targetCode->second];
        press(targetCode->second);
        xcb_flush(connection);
    }

    void run() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                onPress(*reinterpret_cast<xcb_key_press_event_t*>(event));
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
