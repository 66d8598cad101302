/*
 * Looks up the translation of an English text in the PellomarUpdater module's bundle.
 */
#include "PellomarUpdater/Core/UpdaterTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace UpdaterTexts {
std::string localized(const char* english) {
    return Bundle::module("PellomarUpdater").localized(english);
}
}  // namespace UpdaterTexts
