#pragma once
#include "AppearanceScheduleTool/Core/AppearanceScheduleServices.h"
#include "FinderKeysTool/Core/FinderKeysServices.h"
#include "HandySettingsTool/Core/HandySettingsServices.h"
#include "KeepAwakeTool/Core/KeepAwakeServices.h"
#include "LockWhenAwayTool/Core/LockWhenAwayServices.h"
#include "NewFileTool/Core/NewFileServices.h"
#include "ShelfTool/Core/ShelfServices.h"

// Each tool's own services record, as the composition root fills them; the
// program's tool list hands each to its tool beside the shared AppServices.
// A record left empty makes its tool use its stand-ins.
struct ToolServices {
    NewFileServices newFile;
    HandySettingsServices handySettings;
    ShelfServices shelf;
    KeepAwakeServices keepAwake;
    LockWhenAwayServices lockWhenAway;
    FinderKeysServices finderKeys;
    AppearanceScheduleServices appearanceSchedule;
};
