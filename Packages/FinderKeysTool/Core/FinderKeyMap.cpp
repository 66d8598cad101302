#include "FinderKeysTool/Core/FinderKeyMap.h"

namespace FinderKeyMap {

std::optional<KeyStroke> replacement(std::int64_t keyCode) {
    switch (keyCode) {
        case returnKey:
            return KeyStroke{oKey, commandFlag};  // opens the selection
        case deleteKey:
        case forwardDeleteKey:
            return KeyStroke{deleteKey, commandFlag};  // moves the selection to the Trash
        case f2Key:
            return KeyStroke{returnKey, 0};  // renames
        default:
            return std::nullopt;
    }
}

const std::set<std::string>& textRoles() {
    static const std::set<std::string> roles{"AXTextField", "AXTextArea", "AXComboBox"};
    return roles;
}

const std::set<std::string>& dialogSubroles() {
    static const std::set<std::string> subroles{"AXDialog", "AXSystemDialog"};
    return subroles;
}

}  // namespace FinderKeyMap
