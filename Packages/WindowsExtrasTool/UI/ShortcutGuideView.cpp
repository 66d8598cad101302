#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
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
}  // namespace

ShortcutGuideView::ShortcutGuideView(QWidget* parent)
    : QWidget(parent), search_(new QLineEdit), list_(new QTreeWidget), empty_(ToolViews::plainLabel(text("No shortcuts found"))) {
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

    list_->setObjectName(QStringLiteral("rows"));
    list_->setColumnCount(3);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    list_->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    list_->header()->resizeSection(1, keysColumnWidth);
    list_->header()->resizeSection(2, keysColumnWidth);
    column->addWidget(list_, 1);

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

void ShortcutGuideView::rebuild() {
    const auto rows = ShortcutPair::filter(ShortcutPair::all(), search_->text().toStdString());
    list_->clear();
    list_->setVisible(!rows.empty());
    empty_->setVisible(rows.empty());
    const QString label = text("%@: Windows %@, Mac %@");
    QFont headerFont = list_->font();
    headerFont.setWeight(QFont::DemiBold);
    QFont macFont = list_->font();
    macFont.setWeight(QFont::Medium);
    const QColor secondary = ToolViews::secondaryColour(list_->palette());

    for (ShortcutGroup group : ShortcutGroups::allCases) {
        QTreeWidgetItem* section = nullptr;
        for (const ShortcutPair& p : rows) {
            if (p.group != group) continue;
            if (!section) {
                section = new QTreeWidgetItem(list_, {qt(ShortcutGroups::title(group)), text("Windows"), text("Mac")});
                section->setFlags(Qt::ItemIsEnabled);
                for (int c = 0; c < 3; ++c) section->setFont(c, headerFont);
            }
            auto* item = new QTreeWidgetItem(section, {qt(p.action), qt(p.windows), qt(p.mac)});
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(1, secondary);
            item->setFont(2, macFont);
            // One element for assistive technologies: "<action>: Windows <keys>, Mac <keys>".
            QString spoken = label;
            qsizetype from = 0;
            for (const std::string& part : {p.action, p.windows, p.mac}) {
                const qsizetype at = spoken.indexOf(QStringLiteral("%@"), from);
                if (at < 0) break;
                const QString value = qt(part);
                spoken.replace(at, 2, value);
                from = at + value.size();
            }
            for (int c = 0; c < 3; ++c) item->setData(c, Qt::AccessibleTextRole, spoken);
        }
    }
    list_->expandAll();
}
