/*
 * Translates an English text through the HandySettingsTool module bundle, which uses that same
 * English as the key.
 */
#include "HandySettingsTool/Core/HandyTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace HandyTexts {
std::string localized(const char* english) {
    return Bundle::module("HandySettingsTool").localized(english);
}
}  // namespace HandyTexts
