/*
 * Looks each English text up in the "AppearanceScheduleTool" module's bundle, so all of the
 * module's texts share one domain.
 */
#include "AppearanceScheduleTool/Core/AppearanceTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace AppearanceTexts {
std::string localized(const char* english) {
    return Bundle::module("AppearanceScheduleTool").localized(english);
}
}  // namespace AppearanceTexts
