/*
 * Looks up the module's texts and fills in one placeholder after translation.
 */
#include "LockWhenAwayTool/Core/LockTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace LockTexts {
std::string localized(const char* english) {
    return Bundle::module("LockWhenAwayTool").localized(english);
}

std::string filled(const char* format, const std::string& value) {
    std::string text = localized(format);
    // "%@" is tried before "%lld", and only the first placeholder found is replaced. Example:
    // "Locks when %@ goes away" with "Phone" becomes "Locks when Phone goes away".
    for (const char* placeholder : {"%@", "%lld"}) {
        if (const auto at = text.find(placeholder); at != std::string::npos) {
            return text.replace(at, std::char_traits<char>::length(placeholder), value);
        }
    }
    return text;
}
}  // namespace LockTexts
