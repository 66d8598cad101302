#pragma once
#include "FinderExtension/Core/Clipboard.h"
#include "PellomarCore/Core/Log.h"

// The clipboard of the file manager's default GTK display. Without a display
// (GTK not started) nothing is copied and the log says why.
class DisplayClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override;

private:
    Log log_{LogCategory::finderExtension};
};
