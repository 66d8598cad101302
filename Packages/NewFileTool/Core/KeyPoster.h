#pragma once
#include <optional>
#include <string>

// Key presses posted to the front program on the user's behalf, and what is
// needed to decide whether that may happen. "Trusted" means the session lets
// this program post keys at all: on Linux an X11 session whose server has the
// XTEST extension (X11KeyPoster); there is nothing to consent to there. Tests
// use FakeKeyPoster. Main thread only.
class KeyPoster {
public:
    // The keys the New file tool presses in the file manager.
    enum class Key {
        rename,    // opens the selected item's name for editing (F2 in the file manager)
        pasteCut,  // pastes the clipboard's cut files into the window's folder (Ctrl+V)
    };

    virtual ~KeyPoster() = default;
    virtual bool isTrusted() const = 0;
    // The application identifier of the program whose window has the focus
    // (the GTK application id, else the window class), none when no window has it.
    virtual std::optional<std::string> frontApplicationID() const = 0;
    // Posts one press and release of `key`, with exactly its modifiers, to the
    // focused window. False when nothing was posted.
    virtual bool post(Key key) = 0;
};
