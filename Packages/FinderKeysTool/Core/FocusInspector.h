#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "PellomarCore/Core/Signal.h"

// What could be read about the focused element of a program, each reading
// none where it could not be read (an error, or more than 0.1 seconds).
struct FocusReadings {
    bool focusReadable = false;                     // a focused element was found
    std::optional<std::string> role;                // "AXTextField", "AXList", ...
    std::optional<std::string> windowSubrole;       // of the element's window: "AXDialog", "AXStandardWindow", ...
    std::optional<bool> selectedTextRangeSettable;  // none when the question itself failed
};

// Reads the focused user-interface element of a program through the
// desktop's accessibility interface, each question bounded to 0.1 seconds.
// Roles and subroles are named in the vocabulary of FinderKeyMap, whatever the
// desktop calls them. Tests use FakeFocusInspector. Main thread only.
class FocusInspector {
public:
    virtual ~FocusInspector() = default;
    virtual FocusReadings read(std::int32_t processIdentifier) = 0;
    // The focus will be asked for soon (the file manager came to the front
    // while the keys are on): an inspector that reaches the desktop's
    // interface only when needed starts doing so now.
    virtual void prepare() {}
    // Whether any focused element can be read at all: false while the
    // desktop's accessibility interface is not reached, when every reading is
    // unknown and no key is changed.
    virtual bool isAvailable() const { return true; }
    // Emitted when isAvailable() changes.
    Signal<> availabilityChanged;
};
