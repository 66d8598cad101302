/*
 * Gives the Shortcut guide its texts, its status line, its panel button and its main page. The
 * status counts the pairs in ShortcutPair::all() and is rebuilt each time stateChanged fires. The
 * Show button calls openGuide(), which posts two notifications: first hide the panel, then open
 * the main window on this tool's id. The main page is a ShortcutGuideView.
 */
#include "WindowsExtrasTool/UI/ShortcutGuideTool.h"

#include <QAbstractButton>

#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "WindowsExtrasTool/Core/ExtrasTexts.h"
#include "WindowsExtrasTool/Core/ShortcutPair.h"
#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

using ExtrasTexts::localized;

namespace {}  // namespace

std::string ShortcutGuideTool::name() const {
    return localized("Shortcut guide");
}

std::string ShortcutGuideTool::summary() const {
    return localized("The Windows shortcuts you know, and what they are on Linux.");
}

std::vector<std::string> ShortcutGuideTool::helpSteps() const {
    return {localized("Type an action, such as copy, or the Windows keys, such as Ctrl+C, in the search field."),
            localized("The keys that do the same on this desktop are in the right column.")};
}

void ShortcutGuideTool::openGuide() {
    // Posted before the open request, so the hide comes first.
    notifications_.post(ShellNotifications::pellomarHidePanel);
    notifications_.post(ShellNotifications::pellomarOpenMain, std::string(id()));
}

ViewPtr ShortcutGuideTool::makeStatus() {
    return ToolViews::makeStatus(
        [] {
            // The count replaces the %lld marker as plain text rather than through printf
            // formatting, so a translation can place it anywhere in the sentence.
            const auto count = QString::number(ShortcutPair::all().size());
            return ToolViews::StatusLine{
                uiText(localized("%lld shortcuts, Windows next to Linux")).replace(QStringLiteral("%lld"), count)};
        },
        stateChanged);
}

ViewPtr ShortcutGuideTool::makeControl() {
    QAbstractButton* button = ToolViews::makeSmallButton(uiText(localized("Show")), [this] { openGuide(); });
    button->setObjectName(QStringLiteral("showGuideButton"));
    return makeView(std::unique_ptr<QAbstractButton>(button));
}

ViewPtr ShortcutGuideTool::makeMain() {
    return makeView(std::make_unique<ShortcutGuideView>());
}
