#pragma once
#include "FinderExtension/Core/UserAlert.h"
#include "PellomarCore/Core/Log.h"

// The alert as a GTK message dialog over the file manager's active window,
// in the module's own language; the item's name is shown as plain text.
// Without GTK running (no display) it only logs.
class GtkUserAlert final : public UserAlert {
public:
    void itemCannotBeSent(const std::string& item) override;

private:
    Log log_{LogCategory::finderExtension};
};
