#pragma once
#include <string>

// The Appearance schedule module's texts, looked up in the module's own text domain; the English
// text is the key and is what shows when there is no translation. Views take
// them through uiText().
namespace AppearanceTexts {
std::string localized(const char* english);
}  // namespace AppearanceTexts
