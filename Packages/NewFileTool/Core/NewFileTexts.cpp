/*
 * Looks up the module's texts in its own bundle, keyed by English.
 */
#include "NewFileTool/Core/NewFileTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace NewFileTexts {
std::string localized(const char* english) {
    return Bundle::module("NewFileTool").localized(english);
}
}  // namespace NewFileTexts
