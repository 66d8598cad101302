#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "PellomarCore/Core/MainSelection.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/UI/WindowKit.h"

class QScrollArea;
class QTabBar;
class QVBoxLayout;
class ToolRegistry;

// What the main window offers besides its pages; `updates` absent means no Updates button.
struct MainActions {
    std::function<void()> gettingStarted;
    std::function<void()> settings;
    std::function<void()> updates;
    std::function<void()> reportProblem;
};

// The main window's content: the action column, the tab bar over the welcome
// page or one category's tiles, and the detail pane with the chosen tool's
// page, the help page or a hint. It follows the selection and the registry.
class MainView final : public QWidget {
    Q_OBJECT
public:
    MainView(ToolRegistry& registry, MainSelection& selection, MainActions actions, QWidget* parent = nullptr);

    // The narrowest the view reads whole at.
    static constexpr int minimumWidth = 1000;

    QTabBar* tabBar() const { return tabBar_; }
    QWidget* detailPage() const { return detailPage_; }
    QWidget* middlePage() const { return middlePage_; }

private:
    QWidget* makeActionColumn();
    QWidget* makeWelcomeView(const std::optional<std::string>& detail);
    QWidget* makeToolGroup(ToolCategory category, const std::optional<std::string>& detail);
    QWidget* makeDetail(const std::optional<std::string>& detail);
    QWidget* makeHelpView();
    void refresh();

    ToolRegistry& registry_;
    MainSelection& selection_;
    MainActions actions_;
    QTabBar* tabBar_ = nullptr;
    QScrollArea* middleScroll_ = nullptr;
    QWidget* middlePage_ = nullptr;
    QVBoxLayout* detailColumn_ = nullptr;
    QWidget* detailPage_ = nullptr;
    std::optional<std::optional<std::string>> shownDetail_;  // what the detail pane was built for
    std::vector<ToolCategory> tabs_;
    std::vector<std::string> helpTools_;  // the tools the help page was built with
    WindowKit::DeferredRefresh refreshLater_{this, [this] { refresh(); }};
    bool updatingTabs_ = false;
    SubscriptionBag subscriptions_;
};
