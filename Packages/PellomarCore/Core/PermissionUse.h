#pragma once
#include <string>

#include "PellomarCore/Core/ToolPermission.h"

// One permission a tool may need, what for, and whether the option needing it is on.
struct PermissionUse {
    ToolPermission permission;
    std::string purpose;
    bool isActive = false;
    bool operator==(const PermissionUse&) const = default;
};
