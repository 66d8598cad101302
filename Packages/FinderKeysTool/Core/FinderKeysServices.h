#pragma once
#include "FinderKeysTool/Core/ApplicationActivation.h"
#include "FinderKeysTool/Core/FocusInspector.h"
#include "FinderKeysTool/Core/KeyTap.h"

// What only the Finder keys tool uses of the platform: the key tap, the front
// program and the focused element. Filled by the composition root where the
// session offers them (an X11 session); without them the tap is refused.
struct FinderKeysServices {
    KeyTap& tap;
    ApplicationActivation& activation;
    FocusInspector& focus;
};
