#include "KeepAwakeTool/UI/KeepAwakeStatus.h"

#include <QAccessible>
#include <QApplication>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "PellomarCore/UI/Views.h"

KeepAwakeStatus::KeepAwakeStatus(KeepAwakeController& controller, QWidget* parent)
    : StatusLabel(parent), controller_(controller), shownProblem_(controller.problem()) {
    redraw();
    keepWithWidget(*this, controller_.changed.connect([this] { redraw(); }));
}

void KeepAwakeStatus::redraw() {
    const QString line = QString::fromStdString(controller_.statusLine());
    setPlainText(line);
    QPalette p = palette();
    QColor colour = controller_.problem() ? problemColour() : QApplication::palette(this).color(QPalette::WindowText);
    if (!controller_.problem()) colour.setAlphaF(0.6f);
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
    setAccessibleName(line);

    const auto& problem = controller_.problem();
    if (problem && problem != shownProblem_) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
        Q_EMIT announced(line);
    }
    shownProblem_ = problem;
}
