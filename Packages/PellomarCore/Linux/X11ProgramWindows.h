#pragma once
#include <xcb/xcb.h>

#include <initializer_list>
#include <memory>

#include "PellomarCore/Core/ProgramWindows.h"

// EWMH states of the program's own windows, written on Qt's connection while
// the window is still unmapped: in the same stream as Qt's own map request,
// so the window manager finds them when it first manages the window. Qt merges
// what it adds to _NET_WM_STATE with what is already there.
class X11ProgramWindows final : public ProgramWindows {
public:
    // None without an X11 display.
    static std::unique_ptr<X11ProgramWindows> create();

    void keepOutOfTaskbars(NativeWindow window) override;
    void showOnEveryWorkspace(NativeWindow window) override;

private:
    explicit X11ProgramWindows(xcb_connection_t* connection);
    void addStates(NativeWindow window, std::initializer_list<xcb_atom_t> added);

    xcb_connection_t* connection_;
    xcb_atom_t state_, skipTaskbar_, skipPager_, sticky_, desktop_;
};
