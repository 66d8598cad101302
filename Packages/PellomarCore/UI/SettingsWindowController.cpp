/*
 * Builds the settings window: a sidebar of tabs (General, one per tool with options, Permissions)
 * beside a detail page. SettingsView keeps both in step with a SettingsSelection and the
 * ToolRegistry. Their changed signals, and the program becoming active while the Permissions tab
 * shows, set rebuildPage_ and call refreshLater_.request(). refresh rebuilds the sidebar only when
 * the list of tools with options changes, and replaces the page only when it must.
 * SettingsWindowController creates the window on its first show and opens it on a requested tab,
 * also from a notification.
 */
#include "PellomarCore/UI/SettingsWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/LoginItem.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Core/Workspace.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/LoginItemToggle.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

using namespace ToolViews;
using namespace WindowKit;

namespace {
// Also sets the row size hints: each sidebar row is this width minus 8.
constexpr int sidebarWidth = 210;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The symbol in `colour`, and in white on a selected row's highlight.
QIcon symbolIcon(const QString& name, const QColor& colour) {
    // The Selected pixmap is white, so the symbol reads on the highlight the sidebar's palette
    // gets.
    QIcon icon(Symbols::pixmap(name, QSize(16, 16), colour, 2.0));
    icon.addPixmap(Symbols::pixmap(name, QSize(16, 16), Qt::white, 2.0), QIcon::Selected);
    return icon;
}

QLabel* footer(const QString& text) {
    auto* label = secondaryLabel(text, TextStyle::callout);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

// How a permission use reads on the Permissions page.
struct PermissionStatus {
    const char* text;
    const char* symbol;
    Tint tint;
};

// The order of checks matters: an inactive use reads "Not in use" without its grant being checked;
// an active one reads "Given" or "Not given" from the grant.
PermissionStatus permissionStatus(const PermissionUse& use, const PermissionServices& services) {
    if (!use.isActive) return {"Not in use", "minus.circle", Tint::secondary};
    if (ToolPermissions::isGranted(use.permission, services)) return {"Given", "checkmark.circle.fill", Tint::success};
    return {"Not given", "exclamationmark.triangle.fill", Tint::warning};
}
}  // namespace

SettingsView::SettingsView(ToolRegistry& registry, SettingsSelection& selection, SettingsServices services, QWidget* parent)
    : QWidget(parent), registry_(registry), selection_(selection), services_(std::move(services)) {
    setObjectName(QStringLiteral("SettingsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new QListWidget;
    sidebar_->setObjectName(QStringLiteral("settings.sidebar"));
    sidebar_->setAccessibleName(QStringLiteral("settings.sidebar"));
    sidebar_->setFixedWidth(sidebarWidth);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setSpacing(2);
    // Focus from the window's activation would make the list choose its first
    // entry by itself; it takes focus only when clicked.
    sidebar_->setFocusPolicy(Qt::ClickFocus);
    // The chosen entry's white title and symbol read on its background in both looks.
    setTint(*sidebar_, Tint::selection, QPalette::Highlight);
    row->addWidget(sidebar_);
    row->addWidget(divider(Qt::Vertical));
    auto* detail = new QWidget;
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(20, 20, 20, 20);
    row->addWidget(detail, 1);

    // Each item's UserRole data holds its tab id; writing it to selection_ makes
    // selection_.changed drive the refresh.
    connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // A selection of nothing leaves the tab as it is.
        if (item) selection_.setTab(item->data(Qt::UserRole).toString().toStdString());
    });
    subscriptions_.add(selection_.changed.connect([this] {
        rebuildPage_ = true;
        refreshLater_.request();
    }));
    // A registry change can add or remove tools with options, which changes the sidebar.
    subscriptions_.add(registry_.changed.connect([this] {
        rebuildPage_ = true;
        refreshLater_.request();
    }));
    // A permission granted elsewhere shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only the Permissions page shows grant states, so other tabs ignore activation.
        if (state != Qt::ApplicationActive || selection_.tab() != SettingsSelection::permissions) return;
        rebuildPage_ = true;
        refreshLater_.request();
    });
    refresh();
}

void SettingsView::refresh() {
    // Example: turning on a second tool with options changes ids from one entry to two, so the
    // sidebar is rebuilt as General, both tools, Permissions.
    const auto withOptions = SettingsSelection::toolsWithOptions(registry_);
    std::vector<std::string> ids;
    for (PellomarTool* tool : withOptions) ids.push_back(tool->id());
    // An empty sidebar forces the first build even when the list of ids is unchanged.
    if (ids != optionIds_ || sidebar_->count() == 0) {
        // On the first refresh the list is only being built, so selection_ is not told of a
        // change.
        if (!firstShown_) selection_.toolsWithOptionsChanged(withOptions);
        optionIds_ = ids;
        // Clearing and refilling would emit currentItemChanged and write a tab back into
        // selection_; the blocker stops that.
        const QSignalBlocker blocker(sidebar_);
        sidebar_->clear();
        const QColor colour = BrandColors::teal();
        auto add = [&](const QString& title, const QString& symbol, const std::string& tab) {
            auto* item = new QListWidgetItem(symbolIcon(symbol, colour), title, sidebar_);
            item->setData(Qt::UserRole, qs(tab));
            item->setSizeHint(QSize(sidebarWidth - 8, 30));
        };
        add(uiText(localized("General")), QStringLiteral("gearshape"), SettingsSelection::general);
        for (PellomarTool* tool : withOptions) add(qs(tool->name()), qs(tool->symbolName()), tool->id());
        add(uiText(localized("Permissions")), QStringLiteral("lock.shield"), SettingsSelection::permissions);
    }
    firstShown_ = false;

    // The sidebar shows the tab; a tab that names no entry selects nothing.
    {
        // Blocked for the same reason: setting the row from the selection must not write back into
        // it.
        const QSignalBlocker blocker(sidebar_);
        sidebar_->setCurrentItem(nullptr);
        sidebar_->clearSelection();
        for (int i = 0; i < sidebar_->count(); ++i) {
            if (sidebar_->item(i)->data(Qt::UserRole).toString().toStdString() == selection_.tab()) {
                sidebar_->setCurrentRow(i);
                break;
            }
        }
    }

    const auto kind = SettingsSelection::page(selection_.tab(), withOptions);
    // General and Permissions map to their constant ids; a tool page uses the tab itself, so
    // builtFor_ compares like with like.
    const std::string target = kind == SettingsSelection::Page::general       ? std::string(SettingsSelection::general)
                               : kind == SettingsSelection::Page::permissions ? std::string(SettingsSelection::permissions)
                                                                              : selection_.tab();
    // A tool's page is kept while it stays chosen, so its state survives the registry's changes.
    if (!rebuildPage_ || (kind == SettingsSelection::Page::tool && target == builtFor_ && page_)) return;
    rebuildPage_ = false;
    int scrolled = 0;
    // The scroll position carries over only when the same target is rebuilt, for example the
    // Permissions page on reactivation; a new tab starts at the top.
    if (auto* old = qobject_cast<QScrollArea*>(page_); old && target == builtFor_) scrolled = old->verticalScrollBar()->value();
    if (page_) {
        detail_->removeWidget(page_);
        page_->hide();
        // The old page leaves the layout now but is destroyed only when control returns to the
        // event loop, not while a call on one of its widgets may still be running.
        page_->deleteLater();
    }
    if (kind == SettingsSelection::Page::permissions) {
        page_ = makePermissionsSettingsView();
    } else if (kind == SettingsSelection::Page::tool) {
        PellomarTool* tool = registry_.tool(target);
        QWidget* view = tool ? adoptView(tool->makeSettings()) : nullptr;
        // A tool gone from the registry, or one that gives no settings view, gets the General page
        // in its place.
        page_ = view ? scrollArea(view) : makeGeneralSettingsView();
        page_->setObjectName(QStringLiteral("ToolSettings:") + qs(target));
    } else {
        page_ = makeGeneralSettingsView();
    }
    detail_->addWidget(page_);
    if (auto* area = qobject_cast<QScrollArea*>(page_)) {
        // Sizing the content first gives the scroll bar its full range; otherwise setValue would
        // clamp the old position to a smaller range.
        area->widget()->adjustSize();
        area->verticalScrollBar()->setValue(scrolled);
    }
    builtFor_ = target;
}

QWidget* SettingsView::makeGeneralSettingsView() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    column->addWidget(makeStartCard());
    column->addSpacing(8);
    column->addWidget(makeToolsCard());
    column->addWidget(footer(uiText(localized("A tool that is off disappears from the panel and does nothing."))));
    column->addSpacing(8);
    column->addWidget(makeTabsCard());
    column->addWidget(footer(uiText(localized("A tab without tools in use is not shown."))));
    column->addStretch(1);
    auto* area = scrollArea(page);
    area->setObjectName(QStringLiteral("GeneralSettings"));
    return area;
}

QWidget* SettingsView::makeStartCard() {
    auto* card = new GroupCard(QString());
    card->content()->setSpacing(10);
    // The extra widget is optional: the factory may be unset or adoptView may return null.
    card->content()->addWidget(new LoginItemToggle(services_.loginItem));
    if (services_.makeGeneralExtra) {
        if (QWidget* extra = adoptView(services_.makeGeneralExtra())) card->content()->addWidget(extra);
    }
    return card;
}

QWidget* SettingsView::makeToolsCard() {
    auto* card = new GroupCard(uiText(localized("Tools you use")));
    card->content()->setSpacing(10);
    // Every registered tool gets a row, enabled or not, so a tool that is off can be turned on
    // again.
    for (PellomarTool* tool : registry_.tools()) card->content()->addLayout(makeToolRow(*tool));
    return card;
}

QHBoxLayout* SettingsView::makeToolRow(PellomarTool& tool) {
    const std::string id = tool.id();
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("ToolEnabled:") + qs(id));
    box->setAccessibleName(qs(tool.name()));
    box->setChecked(registry_.isEnabled(id));
    // clicked fires only on user action, so setChecked above does not write back to the registry.
    connect(box, &QCheckBox::clicked, this, [this, id](bool on) { registry_.setEnabled(on, id); });
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(symbolLabel(qs(tool.symbolName()), 16, categoryTint(tool.category())), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(qs(tool.name()), TextStyle::body, true));
    texts->addWidget(secondaryLabel(qs(tool.summary()), TextStyle::callout));
    row->addLayout(texts, 1);
    return row;
}

QWidget* SettingsView::makeTabsCard() {
    auto* card = new GroupCard(uiText(localized("Tabs in the panel")));
    card->content()->setSpacing(4);
    const auto& order = registry_.categoryOrder();
    // Example with three tabs: i=0 gives (false, true), i=1 gives (true, true), i=2 gives (true,
    // false), so the first tab cannot move up and the last cannot move down.
    for (std::size_t i = 0; i < order.size(); ++i) {
        card->content()->addLayout(makeTabRow(order[i], i > 0, i + 1 < order.size()));
    }
    return card;
}

QHBoxLayout* SettingsView::makeTabRow(ToolCategory category, bool canMoveUp, bool canMoveDown) {
    const QString title = qs(ToolCategories::title(category));
    auto* row = new QHBoxLayout;
    auto* shown = new QCheckBox(title);
    shown->setObjectName(QStringLiteral("TabShown:") + qs(ToolCategories::rawValue(category)));
    shown->setChecked(!registry_.isHidden(category));
    // The box shows "shown", the registry stores "hidden", so the value is inverted both ways.
    connect(shown, &QCheckBox::clicked, this, [this, category](bool on) { registry_.setHidden(!on, category); });
    row->addWidget(shown);
    row->addStretch(1);
    auto arrow = [&](const char* symbol, const char* label, int offset, bool enabled) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("TabMove:") + qs(ToolCategories::rawValue(category)) +
                              (offset < 0 ? QStringLiteral(":up") : QStringLiteral(":down")));
        button->setAutoRaise(true);
        // The icon is recoloured from the button's current WindowText colour through
        // followPalette, so the arrows follow the palette.
        followPalette(*button, [button, symbol] {
            button->setIcon(symbolIcon(QString::fromLatin1(symbol), QApplication::palette(button).color(QPalette::WindowText)));
        });
        button->setAccessibleName(filled(uiText(localized(label)), {title}));
        button->setToolTip(button->accessibleName());
        button->setEnabled(enabled);
        // The offset goes to registry_.move: -1 for up, +1 for down.
        connect(button, &QToolButton::clicked, this, [this, category, offset] { registry_.move(category, offset); });
        row->addWidget(button);
    };
    arrow("chevron.up", "Move %@ up", -1, canMoveUp);
    arrow("chevron.down", "Move %@ down", +1, canMoveDown);
    return row;
}

QWidget* SettingsView::makePermissionsSettingsView() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    auto* card = new GroupCard(QString());
    card->content()->setSpacing(14);
    const auto uses = registry_.permissionUses();
    // With no uses the card holds just this label; the loop below adds nothing.
    if (uses.empty()) {
        auto* none = secondaryLabel(uiText(localized("No tool in use needs a permission.")), TextStyle::body);
        none->setObjectName(QStringLiteral("noPermissions"));
        card->content()->addWidget(none);
    }
    for (const PermissionUse& use : uses) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(qs(ToolPermissions::title(use.permission)), TextStyle::body, true));
        texts->addWidget(secondaryLabel(filled(uiText(localized("Used for: %@")), {qs(use.purpose)}), TextStyle::callout));
        const auto status = permissionStatus(use, services_.permissions);
        auto* statusRow = new QHBoxLayout;
        statusRow->setSpacing(5);
        statusRow->addWidget(symbolLabel(QString::fromLatin1(status.symbol), 13, status.tint));
        auto* statusText = plainLabel(uiText(localized(status.text)), TextStyle::callout);
        statusText->setObjectName(QStringLiteral("permissionStatus"));
        statusRow->addWidget(statusText, 1);
        texts->addLayout(statusRow);
        row->addLayout(texts, 1);
        // Only permissions with a desktop settings entry get an Open Settings button.
        if (const auto url = ToolPermissions::settingsDesktopEntry(use.permission)) {
            // The desktop's own settings page for this permission.
            auto* open = new QPushButton(uiText(localized("Open Settings")));
            open->setObjectName(QStringLiteral("openPermissionSettings"));
            // Captures a pointer to the view's own services_; the button is a child of the view,
            // so the view outlives it.
            Workspace* workspace = &services_.workspace;
            connect(open, &QPushButton::clicked, this, [workspace, url = *url] { workspace->launch(url); });
            row->addWidget(open, 0, Qt::AlignTop);
        }
        card->content()->addLayout(row);
    }
    column->addWidget(card);
    column->addWidget(
        footer(uiText(localized("Pellomar Kit only asks for a permission when you turn on the option that needs it."))));
    column->addStretch(1);
    auto* area = scrollArea(page);
    area->setObjectName(QStringLiteral("PermissionsSettings"));
    return area;
}

SettingsWindowController::SettingsWindowController(ToolRegistry& registry, SettingsServices services,
                                                   NotificationCenter& notifications)
    : registry_(registry), services_(std::move(services)) {
    // A request whose object is not a text opens the window on its current tab.
    openRequest_ = notifications.observe(ShellNotifications::pellomarOpenSettings,
                                         [this](const std::any& object) { show(textObject(object)); });
}

SettingsWindowController::~SettingsWindowController() {
    // Deleting the window deletes the SettingsView inside it.
    delete window_;
}

void SettingsWindowController::show(const std::optional<std::string>& tab) {
    // The tab is set before the window is made, so the view's first refresh already shows it.
    if (tab) selection_.setTab(*tab);
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        window_->setObjectName(QStringLiteral("SettingsWindow"));
        window_->setWindowTitle(uiText(localized("Pellomar Kit Settings")));
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsView(registry_, selection_, services_));
        placeOnScreen(*window_, QSize(780, 460), {}, true);
    }
    // A window of ours kept above the others (the shelf) would cover Settings,
    // which the window manager stacks below it whatever is raised: opened while
    // one shows, Settings is kept above too, and comes in front of it.
    const auto keptAbove = [this](QWidget* w) {
        // Only other visible windows of this program that stay on top count.
        return w != window_ && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    };
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool above = std::any_of(windows.begin(), windows.end(), keptAbove);
    // In Qt, changing a window flag on a shown window hides it, so the flag is touched only when
    // it must change.
    if (window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above)
        window_->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    bringToFront(*window_);
}
