#pragma once
#include <string>

// The Handy settings module's texts, looked up in the module's own text domain; the English
// text is the key and is what shows when there is no translation. Views take
// them through uiText().
namespace HandyTexts {
std::string localized(const char* english);
}  // namespace HandyTexts
