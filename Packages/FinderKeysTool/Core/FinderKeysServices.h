#pragma once

class ApplicationActivation;
class FocusInspector;
class KeyTap;

// What only the File manager keys tool uses of the platform: the key tap, the
// front program and the focused element. Filled by the composition root where
// the session offers them (an X11 session: X11KeyTap, X11FrontApplications,
// AtspiFocusInspector) and by tests with fakes. A member left none is replaced
// by the tool: a tap that is always refused, no front program, a focus that
// cannot be read.
struct FinderKeysServices {
    KeyTap* tap = nullptr;
    ApplicationActivation* activation = nullptr;
    FocusInspector* focus = nullptr;
};
