/*
 * Rereads the window manager's name, keeping it and emitting changed only when it differs from the
 * kept one.
 */
#include "PellomarCore/Core/WindowManagerName.h"

#include <utility>

void WindowManagerName::refresh() {
    if (!windows_) return;
    std::string name = windows_->windowManagerName();
    if (name == name_) return;
    name_ = std::move(name);
    changed.emit();
}
