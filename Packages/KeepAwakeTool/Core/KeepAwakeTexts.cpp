/*
 * Maps each text key to its English form, translates that through the module's bundle, and only
 * then fills the single "%@" placeholder, so a filled-in value is never translated itself or
 * searched for placeholders of its own.
 */
#include "KeepAwakeTool/Core/KeepAwakeTexts.h"

#include "PellomarCore/Core/Bundle.h"

namespace KeepAwakeTexts {

const char* english(Key key) {
    switch (key) {
        case Key::reason:
            return "Pellomar Kit is keeping this computer awake";
        case Key::refused:
            return "Could not keep awake. Try again.";
        case Key::appNotRunning:
            return "%@ is not running";
        case Key::sleepsAsUsual:
            return "Your computer sleeps as usual";
        case Key::staysAwake:
            return "Your computer stays awake";
        case Key::whileRunning:
            return "While %@ is running";
        case Key::onUntil:
            return "On until %@";
        case Key::onUntilTomorrow:
            return "On until tomorrow %@";
        case Key::until:
            return "Until %@";
        case Key::untilTomorrow:
            return "Until %@ tomorrow";
    }
    return "";
}

std::string localized(const char* text) {
    return Bundle::module("KeepAwakeTool").localized(text);
}

std::string localized(Key key) {
    return localized(english(key));
}

// Only the first "%@" is replaced, and a format without one comes back unchanged. Example: "Until
// %@" with "17:00" gives "Until 17:00", while "On until %@ %@" with "9:00" gives "On until 9:00
// %@".
std::string fill(const std::string& format, const std::string& value) {
    const auto at = format.find("%@");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + value + format.substr(at + 2);
}

std::string filled(Key key, const std::string& value) {
    return fill(localized(key), value);
}

}  // namespace KeepAwakeTexts
