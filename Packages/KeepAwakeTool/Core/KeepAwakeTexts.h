#pragma once
#include <string>

// The Keep awake module's texts that Core shows, looked up in the module's
// own text domain. Texts that would speak of one make of computer say
// "computer" instead.
namespace KeepAwakeTexts {
enum class Key {
    reason,
    refused,
    appNotRunning,
    sleepsAsUsual,
    staysAwake,
    whileRunning,
    onUntil,
    onUntilTomorrow,
    until,
    untilTomorrow,
};

// The English text, which is also the key of its translations.
const char* english(Key key);
std::string localized(Key key);
// Any text of the module, by its English form.
std::string localized(const char* english);
// The localized text with its one "%@" replaced by `value`, once, after the
// lookup: the value is never scanned for placeholders of its own.
std::string filled(Key key, const std::string& value);
// Replaces the first "%@" of `format` by `value`.
std::string fill(const std::string& format, const std::string& value);
}  // namespace KeepAwakeTexts
