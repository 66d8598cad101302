#include "FinderExtension/Core/MenuTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace MenuTexts {
std::string localized(const char* english) {
    return Bundle::module("PellomarKitFinder").localized(english);
}
}  // namespace MenuTexts
