/*
 * Looks texts up in the PellomarCore bundle, stopping the program when it is missing.
 */
#include "PellomarCore/Core/CoreTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace CoreTexts {
std::string localized(const char* english) {
    return Bundle::module("PellomarCore").localized(english);
}
}  // namespace CoreTexts
