#pragma once
#include <QWidget>

class QLineEdit;
class QTreeWidget;
class QLabel;

// The guide's page: a search field over the rows that match it, one section
// per group, or "No shortcuts found". The field takes the keyboard focus
// each time the page is shown.
class ShortcutGuideView final : public QWidget {
public:
    explicit ShortcutGuideView(QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    QLineEdit* searchField() const { return search_; }
    QTreeWidget* list() const { return list_; }
    QLabel* emptyText() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QLineEdit* search_;
    QTreeWidget* list_;
    QLabel* empty_;
};
