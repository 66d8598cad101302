#pragma once
#include <QWidget>
#include <memory>

#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/View.h"

// Hands a widget over as a view that its caller owns.
template <typename W>
ViewPtr makeView(std::unique_ptr<W> widget) {
    return ViewPtr(widget.release(), ViewDeleter{[](QWidget* w) { delete w; }});
}

// Takes ownership of a view for Qt: the caller gets the raw widget to put into
// a layout or a parent, which then owns it.
inline QWidget* adoptView(ViewPtr view) {
    return view.release();
}

// Keeps the subscriptions a view listens with for as long as the widget lives,
// so a model never calls into a destroyed view.
void keepWithWidget(QWidget& widget, Subscription subscription);
