#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/SettingsSelection.h"
#include "PellomarCore/Core/ToolCategory.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Core/View.h"
#include "PellomarCore/UI/WindowKit.h"

class LoginItem;
class PellomarTool;
class QHBoxLayout;
class QListWidget;
class QScrollArea;
class QVBoxLayout;
class ToolRegistry;
class Workspace;

// What the settings window needs besides the registry.
struct SettingsServices {
    LoginItem& loginItem;
    Workspace& workspace;
    // The extra view of the General page (the updater's row); may be empty.
    std::function<ViewPtr()> makeGeneralExtra;
    // What the Permissions page asks whether a permission is given.
    PermissionServices permissions;
};

// The settings window's content: the sidebar (General, one entry per tool in
// use with options, Permissions) and the chosen page.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    SettingsView(ToolRegistry& registry, SettingsSelection& selection, SettingsServices services, QWidget* parent = nullptr);

    QListWidget* sidebar() const { return sidebar_; }
    QWidget* page() const { return page_; }

private:
    void refresh();
    // The General page: starting at login (and the updater's row), the tools in use, the panel's tabs.
    QWidget* makeGeneralSettingsView();
    QWidget* makeStartCard();
    QWidget* makeToolsCard();
    QHBoxLayout* makeToolRow(PellomarTool& tool);
    QWidget* makeTabsCard();
    QHBoxLayout* makeTabRow(ToolCategory category, bool canMoveUp, bool canMoveDown);
    QWidget* makePermissionsSettingsView();

    ToolRegistry& registry_;
    SettingsSelection& selection_;
    SettingsServices services_;
    QListWidget* sidebar_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    QWidget* page_ = nullptr;
    std::vector<std::string> optionIds_;
    std::string builtFor_;
    bool firstShown_ = true;
    WindowKit::DeferredRefresh refreshLater_{this, [this] { refresh(); }};
    bool rebuildPage_ = true;
    SubscriptionBag subscriptions_;
};

// Owns the settings window: made when first shown, kept for the life of the
// process. Opens on a tab when asked, directly or by the ".openSettings"
// request, whose object names the tab. Main thread only.
class SettingsWindowController {
public:
    SettingsWindowController(ToolRegistry& registry, SettingsServices services, NotificationCenter& notifications);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    void show(const std::optional<std::string>& tab = std::nullopt);

    SettingsSelection& selection() { return selection_; }
    QWidget* window() const { return window_; }

private:
    ToolRegistry& registry_;
    SettingsServices services_;
    SettingsSelection selection_;
    QPointer<QWidget> window_;
    Subscription openRequest_;
};
