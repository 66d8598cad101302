#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/ToolCategory.h"

class QLayout;
class QTabBar;
class QVBoxLayout;
class ToolRegistry;

// The content of the menu-bar panel: the product and version, one tab per
// shown tool category when there are two or more, the rows of the enabled
// tools (symbol, name, status, quick control), an empty state when nothing can
// be shown, and five buttons at the bottom. Built fresh each time the panel
// opens; it follows the registry while it is open.
class HomePanelView : public QWidget {
    Q_OBJECT
public:
    HomePanelView(ToolRegistry& registry, QString version, std::function<void()> openMain, std::function<void()> openHelp,
                  std::function<void()> openSettings, std::function<void()> reportProblem, std::function<void()> quit);

    static constexpr int panelWidth = 300;  // at the least: long section names widen it
    static constexpr int pickerMargin = 10;

    // For tests and the shell: the tab picker (none with fewer than two tabs).
    QTabBar* picker() const { return picker_; }

private:
    struct Layout {
        std::vector<std::string> toolIds;
        std::vector<ToolCategory> categories;
        bool operator==(const Layout&) const = default;
    };
    Layout currentLayout() const;
    // The part between the header and the footer buttons: the empty state, or
    // the tab picker over one list of tool rows per shown category.
    void rebuildMiddle();
    QLayout* makeEmptyState();
    QLayout* makePicker();
    QLayout* makeLists();
    void refresh();
    void showSelected();

    ToolRegistry& registry_;
    std::function<void()> openSettings_;
    QVBoxLayout* middle_ = nullptr;
    QWidget* middleContent_ = nullptr;
    QTabBar* picker_ = nullptr;
    std::vector<QWidget*> listPages_;  // one per shown category, all in one grid cell
    std::vector<ToolCategory> shownCategories_;
    std::optional<Layout> built_;
    Subscription registryChanged_;  // ends with the view
};
