#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "WindowsExtrasTool/Core/ExtrasTexts.h"

using ExtrasTexts::localized;

namespace {
constexpr int keysColumnWidth = 130;

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// "<action>: Windows <keys>, Linux <keys>", each "%@" filled in turn.
QString spoken(const ShortcutPair& p) {
    QString label = uiText(localized("%@: Windows %@, Linux %@"));
    qsizetype from = 0;
    for (const std::string& part : {p.action, p.windows, p.desktop}) {
        const qsizetype at = label.indexOf(QStringLiteral("%@"), from);
        if (at < 0) break;
        const QString value = qt(part);
        label.replace(at, 2, value);
        from = at + value.size();
    }
    return label;
}

// A plain, wrapping label that remembers its height for each width it was
// asked about: its text never changes, and every relayout of the list (one per
// keystroke in the search field) asks every shown row again.
class RowLabel final : public QLabel {
public:
    explicit RowLabel(const QString& text) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
    }
    int heightForWidth(int width) const override {
        const auto [at, added] = heights_.try_emplace(width, 0);
        if (added) at->second = QLabel::heightForWidth(width);
        return at->second;
    }

protected:
    void changeEvent(QEvent* event) override {
        // The font or style decide the height.
        heights_.clear();
        QLabel::changeEvent(event);
    }

private:
    mutable std::map<int, int> heights_;
};

// One line of the list: the action (wrapping when long), then the two key
// columns, so that keys line up under the section's headings.
QWidget* line(QLabel* action, QLabel* windows, QLabel* desktop) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 3, 12, 3);
    layout->setSpacing(8);
    action->setWordWrap(true);
    layout->addWidget(action, 1);
    for (QLabel* keys : {windows, desktop}) {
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
      empty_(ToolViews::plainLabel(uiText(localized("No shortcuts found")))) {
    setObjectName(QStringLiteral("ShortcutGuideView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchBox = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(12, 12, 12, 12);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(uiText(localized("Search for an action or keys")));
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

    build();
    connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    applyFilter();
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
    if (scroll_->isHidden()) return sections;
    for (QWidget* w : scroll_->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isHidden()) continue;
        if (w->objectName() == QLatin1String("sectionHeader")) {
            sections.push_back({w->accessibleName(), {}});
        } else if (w->objectName() == QLatin1String("shortcutRow") && !sections.empty()) {
            sections.back().rows.push_back(w->accessibleName());
        }
    }
    return sections;
}

void ShortcutGuideView::build() {
    pairs_ = ShortcutPair::all();
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(0);
    for (ShortcutGroup group : ShortcutGroups::allCases) {
        const QString title = qt(ShortcutGroups::title(group));
        QWidget* header = line(ToolViews::plainLabel(title), ToolViews::plainLabel(uiText(localized("Windows"))),
                               ToolViews::plainLabel(uiText(localized("Linux"))));
        header->setObjectName(QStringLiteral("sectionHeader"));
        header->setAccessibleName(title);
        QFont bold = header->font();
        bold.setWeight(QFont::DemiBold);
        for (QLabel* label : header->findChildren<QLabel*>()) label->setFont(bold);
        header->layout()->setContentsMargins(12, 10, 12, 4);
        list->addWidget(header);
        headers_.emplace_back(group, header);
        for (const ShortcutPair& p : pairs_) {
            if (p.group != group) continue;
            QLabel* windows = new RowLabel(qt(p.windows));
            ToolViews::markAsSecondary(*windows);
            QLabel* desktop = new RowLabel(qt(p.desktop));
            QFont medium = desktop->font();
            medium.setWeight(QFont::Medium);
            desktop->setFont(medium);
            QWidget* row = line(new RowLabel(qt(p.action)), windows, desktop);
            row->setObjectName(QStringLiteral("shortcutRow"));
            // One element for assistive technologies.
            row->setAccessibleName(spoken(p));
            list->addWidget(row);
            rows_.push_back({p, row});
        }
    }
    list->addStretch(1);
    scroll_->setWidget(content);
}

void ShortcutGuideView::applyFilter() {
    const auto kept = ShortcutPair::filter(pairs_, search_->text().toStdString());
    // Rows are told apart by their action; `kept` is in table order.
    auto next = kept.begin();
    std::vector<ShortcutGroup> shownGroups;
    for (Row& row : rows_) {
        const bool shown = next != kept.end() && next->action == row.pair.action;
        if (shown) {
            ++next;
            if (shownGroups.empty() || shownGroups.back() != row.pair.group) shownGroups.push_back(row.pair.group);
        }
        row.widget->setVisible(shown);
    }
    for (auto& [group, header] : headers_)
        header->setVisible(std::find(shownGroups.begin(), shownGroups.end(), group) != shownGroups.end());
    scroll_->setVisible(!kept.empty());
    empty_->setVisible(kept.empty());
}
