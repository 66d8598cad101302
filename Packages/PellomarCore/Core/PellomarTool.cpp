/*
 * Checks each active permission use against the tool's permission services; the first one missing
 * answers true.
 */
#include "PellomarCore/Core/PellomarTool.h"

bool PellomarTool::needsAttention() const {
    for (const auto& use : permissionUses()) {
        if (use.isActive && !ToolPermissions::isGranted(use.permission, permissions_)) return true;
    }
    return false;
}
