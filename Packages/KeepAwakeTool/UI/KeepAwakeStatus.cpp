/*
 * Makes the controller's status line on the shared status view, rebuilt on each controller change.
 * The callback compares the controller's problem with the last one it showed, and marks the line
 * for announcing only when a problem is present and differs from that. A problem already present
 * when the view is made starts as shown, and clearing a problem is never announced.
 */
#include "KeepAwakeTool/UI/KeepAwakeStatus.h"

#include <optional>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "PellomarCore/UI/ToolViews.h"

std::unique_ptr<QWidget> makeKeepAwakeStatus(KeepAwakeController& controller, std::function<void(const QString&)> announced) {
    // Shared so that every copy of the callback keeps one record of the last problem shown; it
    // starts at the current problem.
    auto shown = std::make_shared<std::optional<KeepAwakeProblem>>(controller.problem());
    ViewPtr view = ToolViews::makeStatus(
        [&controller, shown, announced = std::move(announced)] {
            const auto& problem = controller.problem();
            // An empty problem never announces, so turning off or recovering stays silent.
            const bool announce = problem && problem != *shown;
            *shown = problem;
            ToolViews::StatusLine line{QString::fromStdString(controller.statusLine()), problem.has_value(), announce};
            if (announce && announced) announced(line.text);
            return line;
        },
        controller.changed);
    return std::unique_ptr<QWidget>(view.release());
}
