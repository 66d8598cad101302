/*
 * Converts UTF-8 std::string text into a QString for widgets.
 */
#include "PellomarCore/UI/UiText.h"

QString uiText(const std::string& text) {
    return QString::fromStdString(text);
}
