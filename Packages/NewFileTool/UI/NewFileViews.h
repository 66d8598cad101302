#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/AppLookup.h"
#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Core/FileKind.h"
#include "PellomarCore/Core/View.h"

class NewFileTool;

// The five views through which the shell shows the New file tool (panel status
// and control, main-window page, settings page, first-run step), the folder
// grants' list and the front-window option's settings, and the dialogs the
// tool's companions open. Views are built fresh on every call, hold the tool's
// models without owning them and redraw when the tool says its state changed.
namespace NewFileViews {
// Which text the panel's status line shows, and whether in the warning colour;
// `brief` (when not empty) shows where the whole text does not fit.
struct StatusLine {
    std::string text;
    bool warning = false;
    std::string brief;
    bool operator==(const StatusLine&) const = default;
};
// `waitsForSettings`: the requests from Files wait for another process to let go of the settings' lock.
StatusLine statusLine(ExtensionCheck::Result result, bool hasAccess, bool waitsForSettings,
                      const std::optional<std::string>& lastCreated, const std::string& statusText);

// What the panel's control shows.
enum class Control { giveAccess, fixButton, newFile };
Control control(ExtensionCheck::Result result, bool hasAccess, bool frontWindowOn);

ViewPtr makeNewFileStatus(NewFileTool& tool);
ViewPtr makeControl(NewFileTool& tool);
ViewPtr makeMain(NewFileTool& tool);
ViewPtr makeNewFileSettings(NewFileTool& tool);
ViewPtr makeOnboardingStep(NewFileTool& tool);

// A folder dialog for granting a folder, starting in `startIn`; none when cancelled.
std::optional<std::filesystem::path> chooseFolder(const std::filesystem::path& startIn);
// The kinds in a menu at the pointer, with separators between groups; none when closed without a choice.
std::optional<FileKind> chooseKind(const std::vector<FileKind>& kinds);
// The desktop's applications when no lookup was given: none installed.
const AppLookup& noAppLookup();
}  // namespace NewFileViews
