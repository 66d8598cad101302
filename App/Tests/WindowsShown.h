/*
 * Watches every Show event in the application through an event filter for its lifetime, and
 * appends the class and object name of each window not named in the set to `others`, which tests
 * read and clear.
 */
#pragma once
#include <QApplication>
#include <QEvent>
#include <QString>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

// Records the windows the program shows, but the ones named.
class WindowsShown final : public QObject {
public:
    explicit WindowsShown(std::set<QString> expected) : expected_(std::move(expected)) { qApp->installEventFilter(this); }
    ~WindowsShown() override { qApp->removeEventFilter(this); }
    std::vector<std::string> others;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow() &&
            !expected_.contains(object->objectName())) {
            others.push_back(std::string(object->metaObject()->className()) + " " + object->objectName().toStdString());
        }
        // Only observes: the event still reaches its target.
        return false;
    }

private:
    std::set<QString> expected_;
};
