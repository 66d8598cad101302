#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/ToolViews.h"
#include "WindowsExtrasTool/Core/ShortcutPair.h"

namespace {
constexpr int keysColumnWidth = 130;

QString text(const char* english) {
    return QString::fromStdString(Bundle::module("WindowsExtrasTool").localized(english));
}
QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// "<action>: Windows <keys>, Mac <keys>", each "%@" filled in turn.
QString spoken(const ShortcutPair& p) {
    QString label = text("%@: Windows %@, Mac %@");
    qsizetype from = 0;
    for (const std::string& part : {p.action, p.windows, p.mac}) {
        const qsizetype at = label.indexOf(QStringLiteral("%@"), from);
        if (at < 0) break;
        const QString value = qt(part);
        label.replace(at, 2, value);
        from = at + value.size();
    }
    return label;
}

// One line of the list: the action (wrapping when long), then the two key
// columns, so that keys line up under the section's headings.
QWidget* line(QLabel* action, QLabel* windows, QLabel* mac) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 3, 12, 3);
    layout->setSpacing(8);
    action->setWordWrap(true);
    layout->addWidget(action, 1);
    for (QLabel* keys : {windows, mac}) {
        keys->setFixedWidth(keysColumnWidth);
        keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(keys, 0, Qt::AlignTop);
    }
    return row;
}
}  // namespace

ShortcutGuideView::ShortcutGuideView(QWidget* parent)
    : QWidget(parent),
      search_(new QLineEdit),
      scroll_(new QScrollArea),
      empty_(ToolViews::plainLabel(text("No shortcuts found"))) {
    setObjectName(QStringLiteral("ShortcutGuideView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchBox = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(12, 12, 12, 12);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(text("Search for an action or keys"));
    search_->setClearButtonEnabled(true);
    searchLayout->addWidget(search_);
    column->addWidget(searchBox);

    scroll_->setObjectName(QStringLiteral("rows"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll_, 1);

    empty_->setObjectName(QStringLiteral("empty"));
    empty_->setAlignment(Qt::AlignCenter);
    ToolViews::markAsSecondary(*empty_);
    column->addWidget(empty_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    rebuild();
}

QString ShortcutGuideView::query() const {
    return search_->text();
}

void ShortcutGuideView::setQuery(const QString& query) {
    search_->setText(query);
}

void ShortcutGuideView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    search_->setFocus(Qt::OtherFocusReason);
}

std::vector<ShortcutGuideView::Section> ShortcutGuideView::shownSections() const {
    std::vector<Section> sections;
    if (!scroll_->widget() || scroll_->isHidden()) return sections;
    for (QWidget* w : scroll_->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName() == QLatin1String("sectionHeader")) {
            sections.push_back({w->accessibleName(), {}});
        } else if (w->objectName() == QLatin1String("shortcutRow") && !sections.empty()) {
            sections.back().rows.push_back(w->accessibleName());
        }
    }
    return sections;
}

void ShortcutGuideView::rebuild() {
    const auto rows = ShortcutPair::filter(ShortcutPair::all(), search_->text().toStdString());
    scroll_->setVisible(!rows.empty());
    empty_->setVisible(rows.empty());

    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(0);
    for (ShortcutGroup group : ShortcutGroups::allCases) {
        bool first = true;
        for (const ShortcutPair& p : rows) {
            if (p.group != group) continue;
            if (first) {
                first = false;
                const QString title = qt(ShortcutGroups::title(group));
                QWidget* header = line(ToolViews::plainLabel(title), ToolViews::plainLabel(text("Windows")),
                                       ToolViews::plainLabel(text("Mac")));
                header->setObjectName(QStringLiteral("sectionHeader"));
                header->setAccessibleName(title);
                QFont bold = header->font();
                bold.setWeight(QFont::DemiBold);
                for (QLabel* label : header->findChildren<QLabel*>()) label->setFont(bold);
                header->layout()->setContentsMargins(12, 10, 12, 4);
                list->addWidget(header);
            }
            QLabel* windows = ToolViews::plainLabel(qt(p.windows));
            ToolViews::markAsSecondary(*windows);
            QLabel* mac = ToolViews::plainLabel(qt(p.mac));
            QFont medium = mac->font();
            medium.setWeight(QFont::Medium);
            mac->setFont(medium);
            QWidget* row = line(ToolViews::plainLabel(qt(p.action)), windows, mac);
            row->setObjectName(QStringLiteral("shortcutRow"));
            // One element for assistive technologies.
            row->setAccessibleName(spoken(p));
            list->addWidget(row);
        }
    }
    list->addStretch(1);
    scroll_->setWidget(content);  // the former content is deleted
}
