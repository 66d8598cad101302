/*
 * Builds the shelf panel from three parts: a fixed header with the product symbol, name and
 * version, a middle area rebuilt from the tool registry, and a footer of PanelButtons that run the
 * callbacks passed to the constructor. The middle is either an empty state with an Open Settings
 * button, or an optional tab bar over a grid that stacks one list page per category in a single
 * cell. The registry's changed signal calls refresh. Refresh compares the enabled tools and
 * categories with the Layout recorded at the last build, and rebuilds only when they differ. Tab
 * changes write the chosen category back to the registry, and showSelected mirrors the registry's
 * selection onto the tabs and pages.
 */
#include "PellomarCore/UI/HomePanelView.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

namespace {
using ToolViews::TextStyle;

// The text style's size with another weight.
QFont weighted(TextStyle style, const QFont& base, QFont::Weight weight) {
    // The style sets the size from the base font, then the weight is replaced, so body text at
    // Medium keeps the body size.
    QFont font = ToolViews::font(style, base);
    font.setWeight(weight);
    return font;
}

// Texts from tools and the outside are shown as they are, never as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    // The format is set before the text, so a tool name such as "<b>x</b>" shows its angle
    // brackets instead of being rendered as bold.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

// The pixmap is drawn at pixels square and centred in a label fixed at frameWidth, so symbols line
// up in one column; a 15 px symbol in a 20 px frame leaves 2.5 px on each side. The empty
// accessible name leaves the decorative symbol unnamed.
QLabel* symbolLabel(const QString& symbol, int pixels, int frameWidth, const QColor& colour) {
    auto* label = new QLabel;
    label->setPixmap(Symbols::pixmap(symbol, QSize(pixels, pixels), colour));
    label->setFixedWidth(frameWidth);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QString());
    return label;
}

// One enabled tool in the panel: its symbol, name, status and quick control
// on a lightly filled rounded rectangle.
class ToolRow final : public QWidget {
public:
    explicit ToolRow(PellomarTool& tool) {
        // The tool's id in the object name lets each row be found by the tool it shows.
        setObjectName(QStringLiteral("ToolRow:") + QString::fromStdString(tool.id()));
        setAccessibleName(QString::fromStdString(tool.name()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(symbolLabel(QString::fromStdString(tool.symbolName()), 15, 20, BrandColors::teal()), 0, Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->setContentsMargins(0, 0, 0, 0);
        auto* name = plainLabel(QString::fromStdString(tool.name()), weighted(TextStyle::body, font(), QFont::Medium));
        name->setObjectName(QStringLiteral("name"));
        // A long name (as some languages have) takes a second line rather than being cut.
        name->setWordWrap(true);
        texts->addWidget(name);
        // When adoptView gives no widget, the row holds only the tool's name.
        if (QWidget* status = adoptView(tool.makeStatus())) {
            status->setObjectName(QStringLiteral("status"));
            status->setFont(ToolViews::font(TextStyle::footnote, font()));
            // In the secondary colour of whichever palette the program has,
            // also after a switch between light and dark while the panel is open.
            ToolViews::markAsSecondary(*status);
            // The view keeps its own size policy: one that takes a height for
            // its width (a wrapping status) must be free to grow a line when
            // its text changes, and the row and the panel grow with it.
            texts->addWidget(status);
        }
        // Stretch 1 gives the texts all the spare width, so the control keeps its own width at the
        // row's right edge.
        row->addLayout(texts, 1);
        row->addSpacing(8);
        if (QWidget* control = adoptView(tool.makeControl())) {
            control->setObjectName(QStringLiteral("control"));
            row->addWidget(control, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override { ToolViews::paintRoundedFill(*this); }
};

// A footer button: symbol and title over the whole row, lit while the pointer is over it.
class PanelButton final : public QAbstractButton {
public:
    PanelButton(const QString& title, const QString& symbol, std::function<void()> action) : symbol_(symbol) {
        setText(title);
        setObjectName(QStringLiteral("PanelButton:") + symbol);
        setFont(ToolViews::font(TextStyle::body, font()));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The empty check makes a button built with an empty std::function do nothing when
        // clicked.
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) action();
        });
    }

    bool hovering() const { return hovering_; }

    // The width is an 8 px margin, a 16 px symbol, an 8 px gap, the text and an 8 px right margin.
    // The height is the taller of the symbol and a text line, plus 10. For example, 100 px of text
    // and a 17 px line give 140 × 27.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(8 + 16 + 8 + metrics.horizontalAdvance(text()) + 8, std::max(16, metrics.height()) + 10);
    }

protected:
    // Hover events arrive because WA_Hover is set in the constructor. Enter and leave flip
    // hovering_, and update() repaints so the fill appears or goes.
    void enterEvent(QEnterEvent* event) override {
        hovering_ = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovering_ = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hovering_ || isDown()) {
            QColor fill = palette().color(QPalette::WindowText);
            // The text colour at 8% opacity darkens a light palette and lightens a dark one, so
            // one rule serves both.
            fill.setAlphaF(0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        const QColor colour = palette().color(QPalette::WindowText);
        // The symbol is centred vertically; at a height of 27 its top is at (27 − 16) / 2 = 5.
        const QRect symbolRect(8, (height() - 16) / 2, 16, 16);
        painter.drawPixmap(symbolRect, Symbols::pixmap(symbol_, QSize(14, 14), colour));
        painter.setPen(colour);
        // The text starts after margin, symbol and gap (32 px) and stops 8 px short of the edge.
        // It ends in an ellipsis when the panel is narrower than the title.
        const QRect textRect = rect().adjusted(8 + 16 + 8, 0, -8, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString symbol_;
    bool hovering_ = false;
};
}  // namespace

HomePanelView::HomePanelView(ToolRegistry& registry, QString version, std::function<void()> openMain,
                             std::function<void()> openHelp, std::function<void()> openSettings,
                             std::function<void()> reportProblem, std::function<void()> quit)
    : registry_(registry), openSettings_(openSettings) {
    setObjectName(QStringLiteral("HomePanelView"));
    // makePicker may widen this width later, when section names need more room.
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the product's symbol, name and version.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    header->addWidget(symbolLabel(QStringLiteral("wrench.and.screwdriver.fill"), 18, 22, BrandColors::teal()));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* product = plainLabel(QStringLiteral("Pellomar Kit"), weighted(TextStyle::title3, font(), QFont::DemiBold));
    product->setObjectName(QStringLiteral("product"));
    titles->addWidget(product);
    // The version replaces "%@" after localization, so a translation may place the version
    // anywhere in its text.
    auto* versionLabel = plainLabel(uiText(localized("Version %@")).replace(QLatin1String("%@"), version),
                                    ToolViews::font(TextStyle::footnote, font()));
    versionLabel->setObjectName(QStringLiteral("version"));
    ToolViews::markAsSecondary(*versionLabel);
    titles->addWidget(versionLabel);
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(WindowKit::divider(Qt::Horizontal));

    // middle_ holds only the rebuilt part; the header and footer stay the same widgets across
    // rebuilds.
    middle_ = new QVBoxLayout;
    middle_->setContentsMargins(0, 0, 0, 0);
    middle_->setSpacing(0);
    column->addLayout(middle_);
    column->addWidget(WindowKit::divider(Qt::Horizontal));

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    footer->setSpacing(2);
    footer->addWidget(new PanelButton(uiText(localized("Open Pellomar Kit")), QStringLiteral("macwindow"), std::move(openMain)));
    footer->addWidget(new PanelButton(uiText(localized("Help")), QStringLiteral("questionmark.circle"), std::move(openHelp)));
    footer->addWidget(new PanelButton(uiText(localized("Settings…")), QStringLiteral("gearshape"), openSettings));
    footer->addWidget(
        new PanelButton(uiText(localized("Report a problem…")), QStringLiteral("envelope"), std::move(reportProblem)));
    footer->addWidget(new PanelButton(uiText(localized("Quit Pellomar Kit")), QStringLiteral("power"), std::move(quit)));
    column->addLayout(footer);

    // The first build runs before the registry connection is made, so built_ is set before refresh
    // can compare against it.
    rebuildMiddle();
    registryChanged_ = registry_.changed.connect([this] { refresh(); });
}

// The comparison counts the order of enabled tool ids and categories, so a reordering also
// triggers a rebuild.
HomePanelView::Layout HomePanelView::currentLayout() const {
    Layout layout;
    for (auto* tool : registry_.enabledTools()) layout.toolIds.push_back(tool->id());
    layout.categories = registry_.panelCategories();
    return layout;
}

void HomePanelView::refresh() {
    // Enabling or disabling a tool, or a change in categories, rebuilds the middle area; a change
    // of selected category alone only switches the visible page.
    if (!built_ || !(currentLayout() == *built_)) {
        rebuildMiddle();
    } else {
        showSelected();  // only the selection may have changed
    }
}

void HomePanelView::showSelected() {
    // When there is no visible selection, or it is not among the shown categories, the tabs and
    // pages stay as they are.
    const auto selected = registry_.visibleSelectedCategory();
    if (!selected) return;
    const auto it = std::find(shownCategories_.begin(), shownCategories_.end(), *selected);
    if (it == shownCategories_.end()) return;
    const auto index = static_cast<std::size_t>(it - shownCategories_.begin());
    if (picker_ && picker_->currentIndex() != static_cast<int>(index)) {
        // Blocking signals keeps currentChanged from writing the same selection back to the
        // registry while the tab follows it.
        const QSignalBlocker block(picker_);
        picker_->setCurrentIndex(static_cast<int>(index));
    }
    // The other lists keep their room, so the panel keeps the height of the
    // tallest one when the user switches tabs.
    for (std::size_t i = 0; i < listPages_.size(); ++i) listPages_[i]->setVisible(i == index);
}

void HomePanelView::rebuildMiddle() {
    if (middleContent_) {
        // The old content leaves the layout and is hidden at once, so it takes no room while it
        // waits for deletion.
        middle_->removeWidget(middleContent_);
        middleContent_->hide();
        middleContent_->deleteLater();  // may be rebuilt from inside one of its own signals
    }
    picker_ = nullptr;
    listPages_.clear();
    shownCategories_.clear();
    // The layout is recorded even when the empty state follows, so a later refresh with the same
    // tools does not rebuild it again.
    built_ = currentLayout();

    middleContent_ = new QWidget;
    auto* box = new QVBoxLayout(middleContent_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    middle_->addWidget(middleContent_);

    // With no selection, shownCategories_ stays empty, so showSelected and the tab handler find
    // nothing to act on.
    if (!registry_.visibleSelectedCategory()) {
        box->addLayout(makeEmptyState());
        return;
    }
    shownCategories_ = built_->categories;
    // A single category gets its list with no tab bar above it.
    if (shownCategories_.size() >= 2) box->addLayout(makePicker());
    box->addLayout(makeLists());
    showSelected();
}

QLayout* HomePanelView::makeEmptyState() {
    auto* empty = new QVBoxLayout;
    empty->setContentsMargins(16, 16, 16, 16);
    empty->setSpacing(8);
    auto* nothing = plainLabel(uiText(localized("Nothing to show.")), weighted(TextStyle::body, font(), QFont::Medium));
    nothing->setObjectName(QStringLiteral("emptyText"));
    empty->addWidget(nothing);
    auto* open = new QPushButton(uiText(localized("Open Settings")));
    open->setObjectName(QStringLiteral("openSettings"));
    open->setFont(ToolViews::font(TextStyle::footnote, font()));
    open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(open, &QPushButton::clicked, this, [action = openSettings_] {
        if (action) action();
    });
    empty->addWidget(open, 0, Qt::AlignLeft);
    return empty;
}

QLayout* HomePanelView::makePicker() {
    picker_ = new QTabBar;
    picker_->setObjectName(QStringLiteral("Section"));
    picker_->setAccessibleName(uiText(localized("Section")));
    picker_->setExpanding(true);
    picker_->setDrawBase(false);
    picker_->setDocumentMode(true);
    for (auto category : shownCategories_) {
        picker_->addTab(QString::fromStdString(ToolCategories::title(category)));
    }
    // Every tab stays in view: where a language's section names are longer than
    // the panel, the panel widens rather than hide a tab behind scroll arrows.
    picker_->setUsesScrollButtons(false);
    // The width is computed from the current tabs each time the bar is built. For example, a 320
    // px tab bar with margins of 10 on each side asks for 340 when that is wider than panelWidth.
    setFixedWidth(std::max(panelWidth, picker_->sizeHint().width() + 2 * pickerMargin));
    connect(picker_, &QTabBar::currentChanged, this, [this](int index) {
        // The range check ignores an index of -1 or one past the shown categories, which a tab bar
        // can report while its tabs change.
        if (index < 0 || index >= static_cast<int>(shownCategories_.size())) return;
        registry_.setSelectedCategory(shownCategories_[static_cast<std::size_t>(index)]);
    });
    auto* pickerBox = new QHBoxLayout;
    pickerBox->setContentsMargins(pickerMargin, 10, pickerMargin, 0);
    pickerBox->addWidget(picker_);
    return pickerBox;
}

QLayout* HomePanelView::makeLists() {
    // Every page shares cell (0, 0). Because hidden pages keep their size, the grid is as tall as
    // the tallest page.
    auto* stack = new QGridLayout;
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(0);
    const auto enabled = registry_.enabledTools();
    for (auto category : shownCategories_) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("list:") + QString::fromStdString(ToolCategories::rawValue(category)));
        auto* rows = new QVBoxLayout(page);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        for (auto* tool : enabled) {
            // Rows follow the registry's order of enabled tools, filtered to this page's category.
            if (tool->category() == category) rows->addWidget(new ToolRow(*tool));
        }
        // The stretch keeps rows at the top of a page that is shorter than the tallest one.
        rows->addStretch(1);
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        stack->addWidget(page, 0, 0, Qt::AlignTop);
        listPages_.push_back(page);
    }
    return stack;
}
