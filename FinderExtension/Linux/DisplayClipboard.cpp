/*
 * Copies text to the default GDK display's clipboard; without a display it only logs.
 */
#include "FinderExtension/Linux/DisplayClipboard.h"

#include <gdk/gdk.h>

void DisplayClipboard::setText(const std::string& text) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        log_.error("No display: the paths were not copied");
        return;
    }
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
}
