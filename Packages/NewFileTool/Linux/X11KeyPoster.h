#pragma once
#include "NewFileTool/Core/KeyPoster.h"

// Key presses through the X server's XTEST extension, on Qt's own X
// connection. XTEST delivers to the window that has the keyboard focus, so the
// caller checks the front program right before posting. The press carries
// exactly its own modifiers: modifiers held at the time are not released.
// Without an X11 display (offscreen, Wayland) nothing is trusted and nothing posted.
class X11KeyPoster final : public KeyPoster {
public:
    bool isTrusted() const override;
    std::optional<std::string> frontApplicationID() const override;
    bool post(Key key) override;
};
