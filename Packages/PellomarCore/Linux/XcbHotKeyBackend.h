#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "PellomarCore/Core/HotKeyBackend.h"

struct xcb_connection_t;
struct _XCBKeySymbols;

// Global hot keys on X11: each combination is a passive key grab on the root
// window, made on Qt's own connection, whose key presses arrive through one
// native event filter. A grab is made once for every Caps Lock / Num Lock
// state, so the key works with either lock on. Command is the Super modifier
// (Mod4), Option is Alt (Mod1). A combination another X client has grabbed is
// refused by the server with BadAccess and reads as taken. The grabs are made
// again when the keyboard mapping changes, since key codes and the Num Lock
// modifier may have moved.
//
// Without an X connection (offscreen, Wayland) every registration fails.
// Made and used on the main thread, after the QGuiApplication; the composition
// root installs it with GlobalHotKey::setBackend and uninstalls it (setBackend
// with none) before destroying it.
class XcbHotKeyBackend final : public HotKeyBackend, public QAbstractNativeEventFilter {
public:
    XcbHotKeyBackend();
    ~XcbHotKeyBackend() override;
    XcbHotKeyBackend(const XcbHotKeyBackend&) = delete;
    XcbHotKeyBackend& operator=(const XcbHotKeyBackend&) = delete;

    // Whether there is an X display to grab keys on.
    bool isAvailable() const { return connection_ != nullptr; }

    Registration registerHotKey(const Shortcut& shortcut, std::uint32_t id) override;
    void unregisterHotKey(Ref ref) override;
    void installHandler(Handler handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // How many times the grabs were made again after a keyboard change.
    int keymapRenewals() const { return renewals_; }

private:
    using KeyGrab = std::pair<std::uint8_t, std::uint16_t>;  // X key code, modifier mask
    struct Entry {
        std::uint32_t id;
        Shortcut shortcut;
        std::vector<KeyGrab> grabs;  // what the server holds for us, lock variants included
    };

    Outcome grab(Entry& entry);
    void ungrab(Entry& entry);
    std::vector<std::uint8_t> keyCodes(std::uint32_t virtualKeyCode);
    // The keyboard's layout and the extension's events, read at the first
    // registration (nothing is asked of the server while the program starts).
    void ensureKeyboard();
    void loadKeyboard();
    void renewGrabs();
    void scheduleRenewal();
    void handlePress(std::uint8_t keyCode, std::uint16_t state, std::uint32_t time);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t xkbBaseEvent_ = 0;
    bool hasXkb_ = false;
    bool keyboardRead_ = false;
    _XCBKeySymbols* symbols_ = nullptr;  // xcb_key_symbols_t
    std::uint16_t numLockMask_ = 0;
    std::map<Ref, Entry> entries_;
    Ref nextRef_ = 1;
    Handler handler_;
    std::set<std::uint8_t> keysDown_;                       // hot keys pressed and not released yet
    std::pair<std::uint8_t, std::uint32_t> lastRelease_{};  // the last such release: key code, server time
    bool renewalPending_ = false;
    int renewals_ = 0;
    // Queued work runs in this object's context, so none of it runs once we are gone.
    QObject context_;
};
