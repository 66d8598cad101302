#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "FinderKeysTool/Core/ApplicationActivation.h"
#include "FinderKeysTool/Core/FinderKeyMap.h"
#include "FinderKeysTool/Core/FocusInspector.h"
#include "FinderKeysTool/Core/KeyTap.h"
#include "PellomarCore/Core/Log.h"

// Rewrites four keys while the file manager is the front program and the user
// is not typing: Return opens the selection, F2 renames, Delete and Forward
// Delete move the selection to the Trash. Each key-down becomes the stroke the
// file manager already understands (FinderKeyMap), and its key-up follows it.
//
// Threat model: the tap sees every key press of the session. It never logs key
// codes, characters or the names of focused elements; it reads the focus only
// for the four keys, and an unreadable focus counts as typing, so a slow or
// unresponsive file manager never gets a key it did not ask for.
//
// Owned by the tool for its whole life; main thread only.
class FinderKeyTap {
public:
    struct Ports {
        KeyTap& tap;
        ApplicationActivation& activation;
        FocusInspector& focus;
    };
    explicit FinderKeyTap(Ports ports);
    ~FinderKeyTap();
    FinderKeyTap(const FinderKeyTap&) = delete;
    FinderKeyTap& operator=(const FinderKeyTap&) = delete;

    // True when the tap is installed (also when it already was).
    bool install();
    // Takes the tap down; harmless when none is installed.
    void remove();

    bool isInstalled() const { return installed_; }
    // Whether the focus can be read; without it every key passes unchanged.
    bool canReadFocus() const { return ports_.focus.isAvailable(); }
    FocusInspector& focus() const { return ports_.focus; }
    // The file manager's process while it is the front program.
    std::optional<std::int32_t> finderPID() const { return finderPID_; }
    // For each rewritten key-down whose key-up has not come yet, the stroke it became.
    const std::map<std::int64_t, KeyStroke>& pressed() const { return pressed_; }

    // True when keys must work as usual: the user is typing, a dialog is in
    // front, or the focus could not be read.
    static bool focusUsesKeys(const FocusReadings& readings);

private:
    std::optional<KeyStroke> handle(const KeyTapEvent& event);
    void updateFront(const std::optional<RunningApplication>& application);

    Ports ports_;
    bool installed_ = false;
    Subscription activation_;
    std::optional<std::int32_t> finderPID_;
    std::map<std::int64_t, KeyStroke> pressed_;
    Log log_{LogCategory::finderKeys};
};
