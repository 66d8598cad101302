/*
 * Looks up the translation of an English text in the WindowSnapTool module's bundle.
 */
#include "WindowSnapTool/Core/WindowSnapTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace WindowSnapTexts {
std::string localized(const char* english) {
    return Bundle::module("WindowSnapTool").localized(english);
}
}  // namespace WindowSnapTexts
