/*
 * Builds the guide's page: a search field above a scroll area of rows, with a centred "No
 * shortcuts found" label in the list's place when nothing matches. build() runs once, making one
 * heading per group and one row per pair in that group, and keeps them in headers_ and rows_.
 * applyFilter() runs on each change of the search text and only shows and hides those widgets.
 * shownSections() reads the visible widgets back in order through their object and accessible
 * names.
 */
#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "WindowsExtrasTool/Core/ExtrasTexts.h"
#include "WindowsExtrasTool/UI/ShortcutGuideRow.h"

using ExtrasTexts::localized;

namespace {
QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// "<action>: Windows <keys>, Linux <keys>", each "%@" filled in turn.
QString spoken(const ShortcutPair& p) {
    // Each %@ is filled in place, and the search for the next one starts after the inserted value,
    // so a %@ inside an action or key text is never filled. If a translation has fewer markers,
    // the remaining parts are left out.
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
    // The scroll area and the empty label both stretch, and only one of them is visible at a time,
    // so the visible one takes all the room below the search field.
    column->addWidget(scroll_, 1);

    empty_->setObjectName(QStringLiteral("empty"));
    empty_->setAlignment(Qt::AlignCenter);
    ToolViews::markAsSecondary(*empty_);
    column->addWidget(empty_, 1);

    // Must run before the connection and the first applyFilter(), which use the list's layout and
    // rows_.
    build();
    connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Run once so that what is shown matches the field's initial text before any typing.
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
    // Runs on every show, not only the first.
    search_->setFocus(Qt::OtherFocusReason);
}

std::vector<ShortcutGuideView::Section> ShortcutGuideView::shownSections() const {
    std::vector<Section> sections;
    // While nothing matches, the scroll area is hidden and no sections are reported.
    if (scroll_->isHidden()) return sections;
    // Direct children come back in the order they were created, which is the list's order; a row
    // seen before any visible heading is skipped.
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
    // Kept so that filtering works on the same table, in the same order, as the rows.
    pairs_ = ShortcutPair::all();
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(0);
    for (ShortcutGroup group : ShortcutGroups::allCases) {
        const QString title = qt(ShortcutGroups::title(group));
        auto* header = new ShortcutGuideRow(ShortcutGuideRow::Kind::heading, title, uiText(localized("Windows")),
                                            uiText(localized("Linux")));
        header->setObjectName(QStringLiteral("sectionHeader"));
        header->setAccessibleName(title);
        list->addWidget(header);
        // Pairs each group with its heading so applyFilter() can show or hide it.
        headers_.emplace_back(group, header);
        for (const ShortcutPair& p : pairs_) {
            if (p.group != group) continue;
            auto* row = new ShortcutGuideRow(ShortcutGuideRow::Kind::shortcut, qt(p.action), qt(p.windows), qt(p.desktop));
            row->setObjectName(QStringLiteral("shortcutRow"));
            // One element for assistive technologies.
            row->setAccessibleName(spoken(p));
            list->addWidget(row);
            rows_.push_back({p, row});
        }
    }
    // The stretch holds the rows at the top when they are shorter than the viewport.
    list->addStretch(1);
    scroll_->setWidget(content);
}

void ShortcutGuideView::applyFilter() {
    const auto kept = ShortcutPair::filter(pairs_, search_->text().toStdString());
    // Rows are told apart by their action; `kept` is in table order.
    auto next = kept.begin();
    std::vector<ShortcutGroup> shownGroups;
    // Showing a widget lays its parent out there and then, so the list would be
    // laid out again for each row a keystroke brings back; held off while the
    // rows change, it is laid out once for all of them.
    QLayout* list = scroll_->widget()->layout();
    list->setEnabled(false);
    for (Row& row : rows_) {
        // Both lists are in table order, so one pass matches them: with kept {Copy, Paste}, the
        // Copy row is shown and next advances, so the Paste row matches after it.
        const bool shown = next != kept.end() && next->action == row.pair.action;
        if (shown) {
            ++next;
            // Rows were added group by group, so a group is only added when it differs from the
            // previous one.
            if (shownGroups.empty() || shownGroups.back() != row.pair.group) shownGroups.push_back(row.pair.group);
        }
        row.widget->setVisible(shown);
    }
    for (auto& [group, header] : headers_)
        header->setVisible(std::find(shownGroups.begin(), shownGroups.end(), group) != shownGroups.end());
    list->setEnabled(true);
    // Lays out all the changed rows once, now.
    list->activate();
    scroll_->setVisible(!kept.empty());
    empty_->setVisible(kept.empty());
}
