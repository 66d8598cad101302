#pragma once
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "WindowsExtrasTool/Core/ShortcutPair.h"

class QLabel;
class QLineEdit;
class QScrollArea;

// The guide's page: a search field over the rows that match it, one section
// per group, or "No shortcuts found". The field takes the keyboard focus
// each time the page is shown. Long actions wrap; the key columns line up.
// The rows are built once; typing in the field only shows and hides them.
class ShortcutGuideView final : public QWidget {
public:
    explicit ShortcutGuideView(QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    QLineEdit* searchField() const { return search_; }
    QLabel* emptyText() const { return empty_; }
    QScrollArea* list() const { return scroll_; }

    // What the list shows now: each section's title and the accessible label
    // of each of its rows, top to bottom.
    struct Section {
        QString title;
        std::vector<QString> rows;
    };
    std::vector<Section> shownSections() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        ShortcutPair pair;
        QWidget* widget;
    };
    void build();
    void applyFilter();

    QLineEdit* search_;
    QScrollArea* scroll_;
    QLabel* empty_;
    std::vector<ShortcutPair> pairs_;
    std::vector<Row> rows_;
    std::vector<std::pair<ShortcutGroup, QWidget*>> headers_;
};
