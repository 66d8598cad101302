#pragma once

// What the main menu needs of the window system beyond the program's own windows:
// hiding and showing other programs' windows. Where the window system does not
// allow it, both do nothing.
class OtherApplications {
public:
    virtual ~OtherApplications() = default;
    virtual void hideOthers() = 0;
    virtual void showAll() = 0;
};
