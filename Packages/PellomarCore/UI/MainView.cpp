/*
 * Builds the main window's content as three columns: a fixed action column of buttons, a middle
 * column with a tab bar over a scrolling page, and a fixed detail pane. Everything shown comes
 * from the ToolRegistry and the MainSelection. The constructor subscribes to their change signals,
 * and each change leads to refresh(). refresh() rebuilds the tabs and the middle page every time,
 * but the detail page only when what it shows has changed. Clicks on tiles, tabs and the Help
 * button only write to the selection; the pages follow from the next refresh. Each make… helper
 * returns a new parentless widget that the caller places.
 */
#include "PellomarCore/UI/MainView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;
using namespace ToolViews;

using namespace WindowKit;

namespace {
// The action column's fixed width; with detailWidth and dividerRoom it sets the middle column's
// minimum in the constructor.
constexpr int actionColumnWidth = 132;
constexpr int detailWidth = 440;
constexpr int dividerRoom = 4;  // at most, for one vertical divider

// Turns the registry's std::string texts into Qt strings, read as UTF-8.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A widget that fills itself with one palette colour (the columns' backgrounds).
class Backdrop final : public QWidget {
public:
    // The colour is taken from the palette each time it is drawn, so that the
    // column follows a change of the program's appearance.
    explicit Backdrop(std::function<QColor(const QPalette&)> colour) : colour_(std::move(colour)) {}

protected:
    // Fills the whole widget with the colour the stored function picks from the current palette;
    // the children paint over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_(palette()));
    }

private:
    std::function<QColor(const QPalette&)> colour_;
};

// The middle column's colour: a shade darker than the plain window colour that the detail pane
// uses, so the two columns stand apart.
QColor underPage(const QPalette& palette) {
    return palette.color(QPalette::Window).darker(104);
}

// The header of a page: a large badge beside a title and a wrapping summary.
QWidget* paneHeader(const QString& symbol, const QColor& tint, const QString& title, const QString& summary) {
    // The header owns its layout. Only the title carries an object name, paneTitle, by which the
    // label can be looked up in a built page.
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);
    // Aligned to the top so the 48-pixel badge stays level with the title when the summary wraps
    // over several lines.
    row->addWidget(new IconBadge(symbol, tint, 48), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = plainLabel(title, TextStyle::title2, true);
    titleLabel->setObjectName(QStringLiteral("paneTitle"));
    texts->addWidget(titleLabel);
    texts->addWidget(secondaryLabel(summary, TextStyle::body));
    // Stretch 1 gives the texts all the width left beside the badge, and the summary wraps within
    // it.
    row->addLayout(texts, 1);
    return header;
}

// The "How it works" box; none when there are no steps.
class HowItWorks final : public QWidget {
public:
    // Builds a heading with a bulb symbol and an accent-tinted title over the given steps,
    // whatever the list holds; makeDetail checks for steps before adding one.
    explicit HowItWorks(const std::vector<std::string>& list) {
        setObjectName(QStringLiteral("HowItWorks"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(symbolLabel(QStringLiteral("lightbulb.fill"), 14, Tint::accent));
        auto* title = plainLabel(uiText(localized("How it works")), TextStyle::headline);
        setTint(*title, Tint::accent);
        heading->addWidget(title, 1);
        column->addLayout(heading);
        column->addWidget(steps(list, TextStyle::callout));
    }

protected:
    // Paints a rounded box, radius 10, in the brand teal at 9% opacity behind the children;
    // antialiasing smooths the corners.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = BrandColors::teal();
        fill.setAlphaF(0.09f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

// Left to right the row holds the action column, a divider, the middle column with stretch 1, a
// divider and the detail pane. Only the middle column takes up width the window gains.
MainView::MainView(ToolRegistry& registry, MainSelection& selection, MainActions actions, QWidget* parent)
    : QWidget(parent), registry_(registry), selection_(selection), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("MainView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeActionColumn());
    row->addWidget(divider(Qt::Vertical));

    // The middle column: the tab bar over a scrolling page.
    auto* middle = new Backdrop(underPage);
    middle->setObjectName(QStringLiteral("middleColumn"));
    // What is left of the window at its smallest, beside the two fixed
    // columns and the dividers between them: at that size (a window manager
    // gives it when it un-maximises the window or snaps it to half a screen)
    // the cards must still read whole, not be cut by a middle column squeezed
    // below its minimum.
    middle->setMinimumWidth(minimumWidth - actionColumnWidth - detailWidth - 2 * dividerRoom);
    auto* middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->setSpacing(0);
    auto* tabRow = new QHBoxLayout;
    // Narrow sides, so that every tab is in view at the window's smallest width in every language.
    tabRow->setContentsMargins(8, 14, 8, 14);
    // The bar's indices are tabs_ shifted by one: index 0 is the welcome page and index i is the
    // category tabs_[i − 1].
    tabBar_ = new QTabBar;
    tabBar_->setObjectName(QStringLiteral("sectionPicker"));
    tabBar_->setAccessibleName(uiText(localized("Section")));
    tabBar_->setExpanding(false);
    tabBar_->setDrawBase(false);
    // The bar is centred between two equal stretches and is no wider than 520, so its tabs sit in
    // the middle of a wide column.
    tabBar_->setMaximumWidth(520);
    tabRow->addStretch(1);
    tabRow->addWidget(tabBar_);
    tabRow->addStretch(1);
    middleColumn->addLayout(tabRow);
    middleScroll_ = new QScrollArea;
    middleScroll_->setFrameShape(QFrame::NoFrame);
    middleScroll_->setWidgetResizable(true);
    // Because setWidgetResizable makes the page take the viewport's width and wrap, only vertical
    // scrolling is offered.
    middleScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the page draws a background, so the Backdrop's darker colour shows
    // through.
    middleScroll_->viewport()->setAutoFillBackground(false);
    middleColumn->addWidget(middleScroll_, 1);
    row->addWidget(middle, 1);
    row->addWidget(divider(Qt::Vertical));

    // The detail pane, exactly 440 wide.
    auto* detail = new Backdrop([](const QPalette& p) { return p.color(QPalette::Window); });
    detail->setObjectName(QStringLiteral("detailPane"));
    detail->setFixedWidth(detailWidth);
    detailColumn_ = new QVBoxLayout(detail);
    detailColumn_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(detail);

    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        // Ignored while refresh() itself moves the tab, so the handler doesn't write back the
        // selection refresh() just read. Also ignored for −1, which the bar reports when it has no
        // tab. Example: with tabs_ = {A, B}, index 2 selects B, and index 0 clears the tab back to
        // the welcome page.
        if (updatingTabs_ || index < 0) return;
        // The tab bar changes only the tab.
        selection_.setTab(index == 0 ? std::nullopt : std::optional<ToolCategory>(tabs_[static_cast<std::size_t>(index - 1)]));
    });
    // Each change only requests a refresh through refreshLater_ instead of calling refresh() here.
    // refresh() deletes the middle page outright, and these signals can be raised by a click on a
    // tile inside that page.
    subscriptions_.add(registry_.changed.connect([this] { refreshLater_.request(); }));
    subscriptions_.add(selection_.tabChanged.connect([this] { refreshLater_.request(); }));
    subscriptions_.add(selection_.detailChanged.connect([this] { refreshLater_.request(); }));
    // Called directly once, so the view is complete before the constructor returns.
    refresh();
}

// Buttons are wired to the MainActions. An empty action leaves its button in place, but clicking
// it does nothing; an empty updates action leaves the Updates button out altogether.
QWidget* MainView::makeActionColumn() {
    auto* column = new Backdrop([](const QPalette& p) { return p.color(QPalette::Window).lighter(103); });
    column->setObjectName(QStringLiteral("actionColumn"));
    column->setFixedWidth(actionColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addSpacing(14);
    auto* icon = new IconBadge(QStringLiteral("wrench.and.screwdriver"), BrandColors::teal(), 64);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = plainLabel(QStringLiteral("Pellomar Kit"), TextStyle::headline);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addSpacing(14);
    // Takes layout by reference, which holds because it is only called within this function. The
    // object name carries the untranslated title, so it is the same in every language.
    auto add = [&](const char* title, const char* symbol, QColor tint, std::function<void()> action) {
        auto* button = new ColumnButton(uiText(localized(title)), QString::fromLatin1(symbol), tint);
        button->setObjectName(QStringLiteral("ColumnButton:") + QString::fromLatin1(title));
        // The action is moved into the click handler and tested on each click.
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) action();
        });
        layout->addWidget(button);
    };
    add("Getting started", "book.fill", BrandColors::teal(), actions_.gettingStarted);
    // Help is a selection rather than an action: it puts the help page in the detail pane.
    add("Help", "questionmark.circle.fill", Colors::purple(),
        [this] { selection_.setDetail(std::string(MainSelection::helpPage)); });
    add("Settings", "gearshape.fill", Colors::gray(), actions_.settings);
    if (actions_.updates) add("Updates", "arrow.down.circle.fill", Colors::blue(), actions_.updates);
    // The stretch pushes Report a problem to the foot of the column, below the other buttons.
    layout->addStretch(1);
    add("Report a problem", "envelope.fill", Colors::orange(), actions_.reportProblem);
    return column;
}

// Reads the enabled tools and the panel categories once. The selection then resolves two things
// against them: the detail to show, and the category tab, which is none for the welcome page.
void MainView::refresh() {
    const auto tools = registry_.enabledTools();
    const auto panelCategories = registry_.panelCategories();
    const auto detail = selection_.effectiveDetail(tools);
    const auto shown = selection_.shownCategory(panelCategories);

    // Tabs: "Welcome", then one per panel category.
    updatingTabs_ = true;
    // The tabs are rebuilt only when the category list differs from the one they were built from,
    // or on the first call when the bar is empty; a plain change of selection keeps them.
    if (panelCategories != tabs_ || tabBar_->count() == 0) {
        while (tabBar_->count() > 0) tabBar_->removeTab(0);
        tabBar_->addTab(uiText(localized("Welcome")));
        for (ToolCategory category : panelCategories) tabBar_->addTab(qs(ToolCategories::title(category)));
        tabs_ = panelCategories;
    }
    int index = 0;
    // Example: tabs_ = {A, B, C} and shown = B give 1 + 1 = 2; with no shown category the index
    // stays 0, the welcome tab.
    if (shown) index = 1 + static_cast<int>(std::find(tabs_.begin(), tabs_.end(), *shown) - tabs_.begin());
    tabBar_->setCurrentIndex(index);
    updatingTabs_ = false;

    // The middle page is cheap and stateless: rebuilt each time.
    const int scrolled = middleScroll_->verticalScrollBar()->value();
    // A category tab shows that one category's card; otherwise the welcome page shows every
    // category.
    QWidget* page = shown ? makeToolGroup(*shown, detail) : makeWelcomeView(detail);
    auto* padded = new QWidget;
    auto* pad = new QVBoxLayout(padded);
    pad->setContentsMargins(20, 20, 20, 20);
    pad->addWidget(page);
    // The stretch keeps the page at the top of a tall viewport instead of spreading it over the
    // viewport.
    pad->addStretch(1);
    // takeWidget hands back the previous padded page, or none on the first call, and it is deleted
    // at once; this is why clicks from inside it only request a later refresh.
    delete middleScroll_->takeWidget();
    middleScroll_->setWidget(padded);
    padded->setAutoFillBackground(false);
    // middlePage_ points into the new page and is replaced on each refresh, so a pointer from
    // middlePage() lasts only until the next one.
    middlePage_ = page;
    middleScroll_->verticalScrollBar()->setValue(scrolled);

    // The detail pane keeps its page (and the tool's view state) while the same thing is chosen.
    // The help page is built again only when the tools it lists change, so it keeps its scroll position.
    std::vector<std::string> ids;
    for (PellomarTool* tool : tools) ids.push_back(tool->id());
    // helpChanged compares these tool ids with those of the previous refresh. helpTools_ is
    // updated on every call, so a tool change made while another page was shown is caught by the
    // change of detail instead.
    const bool helpChanged = detail && *detail == MainSelection::helpPage && ids != helpTools_;
    helpTools_ = ids;
    // shownDetail_ is empty only before the first build, so the first call always builds a page.
    // After that its inner value is the selection the page was built for, or nullopt for the hint.
    // Example: moving from tool a to tool b rebuilds, but a tab change with a still selected keeps
    // a's page and its state.
    if (!shownDetail_ || *shownDetail_ != detail || helpChanged) {
        if (detailPage_) {
            detailColumn_->removeWidget(detailPage_);
            detailPage_->hide();
            // The page is already hidden and out of the layout. Its deletion waits for the event
            // loop, so events already under way for it finish first.
            detailPage_->deleteLater();
        }
        detailPage_ = makeDetail(detail);
        detailColumn_->addWidget(detailPage_);
        // Shown, and the pane drawn again, at once rather than from the
        // layout's queued show: under mutter, with the window maximised, the
        // pane otherwise stayed blank until the pointer moved over it.
        detailPage_->show();
        detailColumn_->parentWidget()->update();
        shownDetail_ = detail;
    }
}

// Puts every panel category's card under a Getting started card, so the welcome page shows all the
// tools that the tabs split up; detail marks the selected tile.
QWidget* MainView::makeWelcomeView(const std::optional<std::string>& detail) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("WelcomeView"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(plainLabel(uiText(localized("Welcome to Pellomar Kit")), TextStyle::largeTitle, true));
    titles->addWidget(secondaryLabel(
        uiText(
            localized("Small comforts from Windows on your Linux desktop. Click a tool to see what it does and how it works.")),
        TextStyle::title3));
    column->addLayout(titles);

    auto* card = new GroupCard(uiText(localized("Getting started")));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    auto* handbook =
        new Tile(QStringLiteral("book.fill"), BrandColors::teal(), uiText(localized("Handbook")), std::nullopt, false);
    handbook->setObjectName(QStringLiteral("Tile:handbook"));
    // The Handbook tile runs gettingStarted when one is set. The Help tile instead selects the
    // help page, and it is drawn selected while that page fills the detail pane.
    connect(handbook, &QAbstractButton::clicked, this, [this] {
        if (actions_.gettingStarted) actions_.gettingStarted();
    });
    auto* help = new Tile(QStringLiteral("questionmark"), Colors::purple(), uiText(localized("Help")), std::nullopt,
                          detail == std::optional<std::string>(MainSelection::helpPage));
    help->setObjectName(QStringLiteral("Tile:help"));
    connect(help, &QAbstractButton::clicked, this, [this] { selection_.setDetail(std::string(MainSelection::helpPage)); });
    tiles->addWidget(handbook);
    tiles->addWidget(help);
    tiles->addStretch(1);
    card->content()->addLayout(tiles);
    column->addWidget(card);

    for (ToolCategory category : registry_.panelCategories()) column->addWidget(makeToolGroup(category, detail));
    // The note appears only when no tool is enabled at all.
    if (registry_.enabledTools().empty()) {
        auto* none = secondaryLabel(uiText(localized("No tools in use. Choose them in Settings.")), TextStyle::body);
        none->setObjectName(QStringLiteral("noTools"));
        column->addWidget(none);
    }
    return page;
}

// Makes a card of tiles for the enabled tools of one category, in the registry's order; the tile
// whose id equals detail is drawn selected.
QWidget* MainView::makeToolGroup(ToolCategory category, const std::optional<std::string>& detail) {
    auto* card = new GroupCard(qs(ToolCategories::title(category)));
    card->setObjectName(QStringLiteral("ToolGroup:") + qs(ToolCategories::rawValue(category)));
    auto* holder = new QWidget;
    auto* grid = new FlowGrid(116, 140, 12, 14, holder);
    for (PellomarTool* tool : registry_.enabledTools()) {
        if (tool->category() != category) continue;
        const std::string id = tool->id();
        auto* tile = new Tile(qs(tool->symbolName()), categoryTint(category), qs(tool->name()), tileBadge(*tool), detail == id);
        tile->setObjectName(QStringLiteral("Tile:") + qs(id));
        // The id is captured by value. A click sets only the detail and leaves the tab as it is.
        connect(tile, &QAbstractButton::clicked, this, [this, id] { selection_.setDetail(id); });
        grid->addWidget(tile);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the card grow taller as the flow grid wraps its tiles into more rows
    // in a narrower column.
    policy.setHeightForWidth(true);
    holder->setSizePolicy(policy);
    card->content()->addWidget(holder);
    return card;
}

// Chooses among three pages: a tool's page when detail names a tool the registry returns, the help
// page for MainSelection::helpPage, and otherwise a hint. An id the registry doesn't know also
// gets the hint.
QWidget* MainView::makeDetail(const std::optional<std::string>& detail) {
    PellomarTool* tool = nullptr;
    if (detail && *detail != MainSelection::helpPage) tool = registry_.tool(*detail);
    if (tool) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("ToolPage:") + qs(tool->id()));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(
            paneHeader(qs(tool->symbolName()), categoryTint(tool->category()), qs(tool->name()), qs(tool->summary())));
        // The How it works box is added only when the tool has steps.
        const auto help = tool->helpSteps();
        if (!help.empty()) {
            auto* box = new QWidget;
            auto* boxRow = new QVBoxLayout(box);
            boxRow->setContentsMargins(20, 0, 20, 12);
            boxRow->addWidget(new HowItWorks(help));
            column->addWidget(box);
        }
        // When the tool gives a view of its own, that view takes all the height left below the
        // header (stretch 1); without one, a stretch keeps the header at the top. A view without a
        // name is named toolMain, and a named one keeps its name.
        if (QWidget* main = adoptView(tool->makeMain())) {
            main->setObjectName(main->objectName().isEmpty() ? QStringLiteral("toolMain") : main->objectName());
            column->addWidget(main, 1);
        } else {
            column->addStretch(1);
        }
        // The whole tool page scrolls as one inside the 440-wide pane.
        auto* area = scrollArea(page);
        area->setObjectName(QStringLiteral("detailScroll"));
        return area;
    }
    if (detail && *detail == MainSelection::helpPage) return makeHelpView();

    auto* hint = new QWidget;
    hint->setObjectName(QStringLiteral("DetailHint"));
    auto* column = new QVBoxLayout(hint);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(10);
    // The two stretches centre the symbol and text vertically in the pane.
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("hand.point.left.fill"), 36, Colors::tertiary(palette())), 0, Qt::AlignHCenter);
    auto* text = secondaryLabel(uiText(localized("Choose a tool to see what it does and how it works.")), TextStyle::body);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return hint;
}

// Built from the enabled tools at the time of the call, and refresh() rebuilds it when their ids
// change. Each tool gets a section with its symbol, its wrapped name and its help steps. These
// sections sit between a fixed Getting started card and a closing row with a report button.
QWidget* MainView::makeHelpView() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HelpView"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    column->addWidget(paneHeader(QStringLiteral("questionmark"), Colors::purple(), uiText(localized("Help")),
                                 uiText(localized("How Pellomar Kit works, and each tool in a few steps."))));
    auto* sections = new QVBoxLayout;
    sections->setContentsMargins(20, 0, 20, 0);
    sections->setSpacing(14);
    auto* first = new GroupCard(uiText(localized("Getting started")));
    first->setObjectName(QStringLiteral("HelpSection:gettingStarted"));
    first->content()->addWidget(
        steps({localized("Click the Pellomar Kit icon in the system tray for the quick controls of your tools."),
               localized("This window shows everything a tool can do. Open it from the tray icon with Open Pellomar Kit."),
               localized("Settings holds only the options: which tools you use, shortcuts and permissions.")},
              TextStyle::callout));
    sections->addWidget(first);
    for (PellomarTool* tool : registry_.enabledTools()) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("HelpSection:") + qs(tool->id()));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(4, 0, 4, 0);
        inner->setSpacing(6);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(symbolLabel(qs(tool->symbolName()), 16, categoryTint(tool->category())));
        // Wrapped: a long name (in French) is wider than the pane.
        heading->addWidget(plainLabel(qs(tool->name()), TextStyle::headline, true), 1);
        inner->addLayout(heading);
        inner->addWidget(steps(tool->helpSteps(), TextStyle::callout));
        sections->addWidget(card);
    }
    auto* last = new QWidget;
    last->setObjectName(QStringLiteral("HelpSection:report"));
    auto* lastRow = new QHBoxLayout(last);
    lastRow->setContentsMargins(4, 6, 4, 0);
    lastRow->addWidget(
        plainLabel(uiText(localized("Something not working as you expect? Let us know.")), TextStyle::callout, true), 1);
    auto* report = new QPushButton(uiText(localized("Report a problem…")));
    report->setObjectName(QStringLiteral("helpReport"));
    // Runs reportProblem only when the caller gave one; otherwise the button does nothing.
    connect(report, &QPushButton::clicked, this, [this] {
        if (actions_.reportProblem) actions_.reportProblem();
    });
    lastRow->addWidget(report);
    sections->addWidget(last);
    column->addLayout(sections);
    column->addStretch(1);
    return scrollArea(page);
}
