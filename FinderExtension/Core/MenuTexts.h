#pragma once
#include <string>

// The file manager extension's texts (its entries' tool tips and its alert),
// looked up in the extension's own text domain; the English text is the key.
namespace MenuTexts {
std::string localized(const char* english);
}  // namespace MenuTexts
