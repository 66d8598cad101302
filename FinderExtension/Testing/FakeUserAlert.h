#pragma once
#include <string>
#include <vector>

#include "FinderExtension/Core/UserAlert.h"

// Keeps the items the user was told about.
class FakeUserAlert final : public UserAlert {
public:
    void itemCannotBeSent(const std::string& item) override { items.push_back(item); }
    std::vector<std::string> items;
};
