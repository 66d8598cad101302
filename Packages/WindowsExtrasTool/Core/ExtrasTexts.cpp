/*
 * Looks up English texts in the WindowsExtrasTool module's translation bundle.
 */
#include "WindowsExtrasTool/Core/ExtrasTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace ExtrasTexts {
std::string localized(const char* english) {
    return Bundle::module("WindowsExtrasTool").localized(english);
}
}  // namespace ExtrasTexts
