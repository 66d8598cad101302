#pragma once
#include <string>

// The Lock when away module's texts, looked up in the module's own text
// domain; the English text is the key. Texts that would send a user to a
// step of another system say the Linux step instead, under a key of their own.
namespace LockTexts {
std::string localized(const char* english);
// The localized `format` with its first "%@" (or "%lld") replaced by `value`,
// once, after the lookup: the value is never scanned for placeholders.
std::string filled(const char* format, const std::string& value);
}  // namespace LockTexts
