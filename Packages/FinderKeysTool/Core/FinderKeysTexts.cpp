#include "FinderKeysTool/Core/FinderKeysTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace FinderKeysTexts {
std::string localized(const char* english) {
    return Bundle::module("FinderKeysTool").localized(english);
}
}  // namespace FinderKeysTexts
