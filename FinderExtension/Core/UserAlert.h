#pragma once
#include <string>

// Tells the user, in the file manager, that a chosen entry was not carried out
// because an item's name is not text: a request can only carry text, so such
// an item cannot travel to the program. The item is named as the request's
// encoder shows it (each byte that is not text as a replacement mark). On
// Linux a dialog over the file manager's window; tests use a fake.
class UserAlert {
public:
    virtual ~UserAlert() = default;
    virtual void itemCannotBeSent(const std::string& item) = 0;
};
