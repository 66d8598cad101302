#pragma once
#include <string>

// The desktop's clipboard as the extension uses it: Copy path puts plain text
// there. On Linux this is GTK's clipboard of the file manager's display.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with `text`.
    virtual void setText(const std::string& text) = 0;
};
