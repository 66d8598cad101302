#include "PellomarCore/Linux/XcbHotKeyBackend.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <cstdlib>
#include <memory>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/StoredKeyCodes.h"
#include "PellomarCore/Linux/X11Support.h"

namespace {
constexpr std::uint8_t badAccess = 10;
// The modifier bits of a key event's state; the rest are pointer buttons.
constexpr std::uint16_t modifierBits = 0xFF;

const Log& log() {
    static const Log l(LogCategory::hotKey);
    return l;
}

std::uint16_t x11Modifiers(const Shortcut& s) {
    using M = Shortcut::Modifiers;
    std::uint16_t mods = 0;
    if (s.modifiers.contains(M::control)) mods |= XCB_MOD_MASK_CONTROL;
    if (s.modifiers.contains(M::option)) mods |= XCB_MOD_MASK_1;
    if (s.modifiers.contains(M::shift)) mods |= XCB_MOD_MASK_SHIFT;
    if (s.modifiers.contains(M::command)) mods |= XCB_MOD_MASK_4;
    return mods;
}
}  // namespace

XcbHotKeyBackend::XcbHotKeyBackend() : connection_(X11Support::connection()) {
    if (!connection_) return;
    root_ = X11Support::rootWindow(connection_, X11Support::defaultScreenNumber());
}

void XcbHotKeyBackend::ensureKeyboard() {
    if (keyboardRead_) return;
    keyboardRead_ = true;
    hasXkb_ = xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbBaseEvent_, nullptr) == 1;
    loadKeyboard();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbHotKeyBackend::~XcbHotKeyBackend() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    // Qt's connection ends with the application; the server then drops the grabs itself.
    if (!connection_ || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (auto& [ref, entry] : entries_) ungrab(entry);
    xcb_flush(connection_);
}

HotKeyBackend::Registration XcbHotKeyBackend::registerHotKey(const Shortcut& shortcut, std::uint32_t id) {
    if (!connection_) return {Outcome::failed, 0};
    ensureKeyboard();
    Entry entry{id, shortcut, {}};
    auto outcome = grab(entry);
    if (outcome != Outcome::registered) return {outcome, 0};
    Ref ref = nextRef_++;
    entries_.emplace(ref, std::move(entry));
    return {Outcome::registered, ref};
}

void XcbHotKeyBackend::unregisterHotKey(Ref ref) {
    auto it = entries_.find(ref);
    if (it == entries_.end()) return;
    ungrab(it->second);
    entries_.erase(it);
    xcb_flush(connection_);
}

void XcbHotKeyBackend::installHandler(Handler handler) {
    handler_ = std::move(handler);
}

std::vector<std::uint8_t> XcbHotKeyBackend::keyCodes(std::uint32_t virtualKeyCode) {
    auto key = StoredKeyCodes::find(virtualKeyCode);
    if (!key) return {};
    std::set<std::uint8_t> codes;
    if (key->byKeysym && symbols_) {
        // Every key that now types this keysym, wherever the keymap put it (a key may list it at several levels).
        if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, key->keysym)) {
            for (xcb_keycode_t* k = found; *k != XCB_NO_SYMBOL; ++k) codes.insert(*k);
            std::free(found);
        }
    }
    if (codes.empty()) codes.insert(static_cast<std::uint8_t>(StoredKeyCodes::x11KeyCode(*key)));
    return {codes.begin(), codes.end()};
}

HotKeyBackend::Outcome XcbHotKeyBackend::grab(Entry& entry) {
    const auto codes = keyCodes(entry.shortcut.keyCode);
    if (codes.empty()) return Outcome::unknownKey;
    const std::uint16_t mods = x11Modifiers(entry.shortcut);
    std::set<std::uint16_t> variants;
    for (std::uint16_t lock :
         {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLockMask_, std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask_)})
        variants.insert(mods | lock);

    // The server replaces a grab of ours with the same combination silently, which would
    // steal another key's combination: refuse it as the system does.
    for (const auto& [ref, other] : entries_)
        for (const auto& g : other.grabs)
            for (auto code : codes)
                if (g.first == code && variants.count(g.second)) return Outcome::taken;

    // Owner events off: while the key is held, its events come to the root
    // whichever window has the focus, ours included (the key's action may
    // have just given it to one of them).
    std::vector<xcb_void_cookie_t> cookies;
    for (auto code : codes)
        for (auto v : variants) {
            cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, v, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            entry.grabs.emplace_back(code, v);
        }
    Outcome outcome = Outcome::registered;
    for (auto cookie : cookies) {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection_, cookie), &std::free);
        if (!error) continue;
        if (error->error_code == badAccess)
            outcome = Outcome::taken;
        else if (outcome == Outcome::registered)
            outcome = Outcome::failed;
    }
    if (outcome != Outcome::registered) {
        // Release whatever part of the combination was granted, so a key is held whole or not at all.
        ungrab(entry);
        xcb_flush(connection_);
    }
    return outcome;
}

void XcbHotKeyBackend::ungrab(Entry& entry) {
    for (const auto& [code, mods] : entry.grabs) xcb_ungrab_key(connection_, code, root_, mods);
    entry.grabs.clear();
}

void XcbHotKeyBackend::loadKeyboard() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(connection_);
    // The modifier that Num Lock sets is read from the modifier mapping; Mod2 when it cannot be read.
    numLockMask_ = XCB_MOD_MASK_2;
    xcb_keycode_t* numLock = symbols_ ? xcb_key_symbols_get_keycode(symbols_, XKB_KEY_Num_Lock) : nullptr;
    auto* reply = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (reply) {
        numLockMask_ = 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < perModifier; ++i) {
                xcb_keycode_t code = codes[mod * perModifier + i];
                for (xcb_keycode_t* k = numLock; code != 0 && k && *k != XCB_NO_SYMBOL; ++k)
                    if (*k == code) numLockMask_ |= static_cast<std::uint16_t>(1u << mod);
            }
        std::free(reply);
    }
    std::free(numLock);
}

void XcbHotKeyBackend::renewGrabs() {
    renewalPending_ = false;
    // The release of a key held now may come under a new key code.
    keysDown_.clear();
    for (auto& [ref, entry] : entries_) ungrab(entry);
    loadKeyboard();
    for (auto& [ref, entry] : entries_) {
        if (grab(entry) != Outcome::registered)
            log().error("Shortcut not registered again after a keyboard change, key code %u", entry.shortcut.keyCode);
    }
    xcb_flush(connection_);
    ++renewals_;
}

void XcbHotKeyBackend::scheduleRenewal() {
    // Keyboard changes come in bursts; the grabs are made again once, after them.
    if (renewalPending_) return;
    renewalPending_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            if (renewalPending_) renewGrabs();
        },
        Qt::QueuedConnection);
}

void XcbHotKeyBackend::handlePress(std::uint8_t keyCode, std::uint16_t state, std::uint32_t time) {
    const std::uint16_t mods = state & modifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask_);
    for (const auto& [ref, entry] : entries_) {
        for (const auto& g : entry.grabs) {
            if (g.first != keyCode || (g.second & ~(XCB_MOD_MASK_LOCK | numLockMask_)) != mods) continue;
            // A held key repeats, and a hot key acts once per press. With the
            // detectable repeat Qt asks for, the repeats are presses without a
            // release between them; with plain X repeat, each comes as a release
            // and a press bearing the same time.
            const bool repeat = keysDown_.count(keyCode) || (lastRelease_.first == keyCode && lastRelease_.second == time);
            keysDown_.insert(keyCode);
            if (repeat || !handler_) return;
            // Run after the event has been handled, so the action may open windows or
            // change hot keys freely.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handler = handler_, id = entry.id] { handler(id); }, Qt::QueuedConnection);
            return;
        }
    }
}

bool XcbHotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (press->event != root_) return false;
        handlePress(press->detail, press->state, press->time);
        return true;
    }
    if (type == XCB_KEY_RELEASE) {
        // A keyboard grab of our own made while the key is held (a menu the
        // key's action opened) sends the release to that window instead of the
        // root. It ends the press all the same, and goes on to the window.
        auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (keysDown_.erase(release->detail)) lastRelease_ = {release->detail, release->time};
        return release->event == root_;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request != XCB_MAPPING_POINTER) scheduleRenewal();
        return false;
    }
    if (hasXkb_ && type == xkbBaseEvent_) {
        // The XKB event kind is the byte after the response type: 0 a new keyboard, 1 a new map.
        const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
        if (xkbType == 0 || xkbType == 1) scheduleRenewal();
        return false;  // Qt follows the keyboard with these too
    }
    return false;
}
