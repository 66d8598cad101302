#pragma once
#include <memory>

class QWidget;  // views are Qt widgets; Core never needs their definition

// Deletes a view through a function given by the UI code that made it, so Core
// can hand views around (and return none) without knowing the widget type.
struct ViewDeleter {
    void (*destroy)(QWidget*) = nullptr;
    void operator()(QWidget* view) const noexcept {
        if (destroy) destroy(view);
    }
};

// A view owned by its caller. Made by makeView() in PellomarCore/UI; empty means none.
using ViewPtr = std::unique_ptr<QWidget, ViewDeleter>;
