#pragma once
#include <string>

// The New file module's texts, looked up in the module's own text domain; the English
// text is the key and is what shows when there is no translation. Views take
// them through uiText().
namespace NewFileTexts {
std::string localized(const char* english);
}  // namespace NewFileTexts
