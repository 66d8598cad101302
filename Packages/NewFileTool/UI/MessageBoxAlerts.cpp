/*
 * Shows an alert as a modal message box kept above other windows and returns the index of the
 * button clicked. The first button accepts and is the default, later ones reject, and an empty
 * list gives a single OK button. All texts are set as plain text.
 */
#include "NewFileTool/UI/MessageBoxAlerts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "PellomarCore/UI/AlertTitle.h"

int MessageBoxAlerts::run(const Alert& alert) {
    QMessageBox box(alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                    QStringLiteral("Pellomar Kit"), QString::fromStdString(alert.message));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    // Names of files come from outside: never read as rich text.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    std::vector<QAbstractButton*> buttons;
    if (alert.buttons.empty()) {
        buttons.push_back(box.addButton(QMessageBox::Ok));
    } else {
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
            buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[i]), role));
        }
    }
    // buttons always has at least one entry here, so front() is valid.
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    AlertTitle::fit(box);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // If no listed button is reported as clicked, the last index is returned, for example 1 with
    // Continue and Cancel, which turnOn treats as a refusal.
    return it == buttons.end() ? static_cast<int>(buttons.size()) - 1 : static_cast<int>(it - buttons.begin());
}
