/*
 * Looks up the module bundle's texts by their English key and wraps entry titles in the localized
 * "%@" format.
 */
#include "FinderExtension/Core/MenuTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace MenuTexts {
std::string localized(const char* english) {
    return Bundle::module("PellomarKitFinder").localized(english);
}

std::string entryTitle(const std::string& title) {
    std::string format = localized("Pellomar Kit: %@");
    const auto at = format.find("%@");
    // A translation without "%@" shows the plain title.
    if (at == std::string::npos) return title;
    return format.replace(at, 2, title);
}
}  // namespace MenuTexts
