#pragma once
#include <optional>

#include "KeepAwakeTool/Core/KeepAwakeState.h"
#include "PellomarCore/UI/StatusLabel.h"

class KeepAwakeController;

// The controller's status line as plain text: secondary while all is well,
// orange while there is a problem. A new problem is announced to assistive
// technology once; a problem cleared, or one already shown, is not.
class KeepAwakeStatus : public StatusLabel {
    Q_OBJECT
public:
    explicit KeepAwakeStatus(KeepAwakeController& controller, QWidget* parent = nullptr);

    static QColor problemColour() { return QColor(0xE6, 0x7E, 0x22); }

Q_SIGNALS:
    // The status line was announced.
    void announced(const QString& text);

private:
    void redraw();
    KeepAwakeController& controller_;
    std::optional<KeepAwakeProblem> shownProblem_;
};
