#pragma once
#include <string>

// The file manager extension's texts (its entries' tool tips, the name before
// its entries and its alert),
// looked up in the extension's own text domain; the English text is the key.
namespace MenuTexts {
std::string localized(const char* english);
// An entry's title as the file manager shows it: named for the program, so that
// our Cut and Paste here are told apart from the file manager's own.
std::string entryTitle(const std::string& title);
}  // namespace MenuTexts
