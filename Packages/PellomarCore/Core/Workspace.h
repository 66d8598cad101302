#pragma once
#include <string>

// What the desktop does for the program with other programs: open a link in
// the user's chosen program, tell whether a program is set up for a kind of
// link, and start a program from its desktop entry. Implemented on Linux over
// the XDG tools; tests use a fake.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Whether the desktop names a program for links of `scheme` ("mailto").
    // Asking may take seconds on a busy machine: callers ask off the main
    // thread, and it may be asked from any thread.
    virtual bool hasHandler(const std::string& scheme) const = 0;
    // Whether the desktop names a program for files of `mimeType` ("application/pdf");
    // asked off the main thread, like hasHandler.
    virtual bool opensType(const std::string& mimeType) const = 0;
    // Hands a link or a local file to the desktop; false when it could not be started.
    virtual bool open(const std::string& url) = 0;
    // Starts the program of a desktop entry file; false when it could not be started.
    virtual bool launch(const std::string& desktopEntryPath) = 0;
};
