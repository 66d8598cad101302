#pragma once
#include <QString>
#include <functional>
#include <memory>

class KeepAwakeController;
class QWidget;

// The controller's status line, on the shared status line: the state, or the
// problem in the warning colour. A new problem is announced to assistive
// technology once (and to `announced`, when given); a problem cleared, or one
// already shown when the line was made, is not.
std::unique_ptr<QWidget> makeKeepAwakeStatus(KeepAwakeController& controller,
                                             std::function<void(const QString&)> announced = nullptr);
