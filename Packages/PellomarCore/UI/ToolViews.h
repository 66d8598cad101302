#pragma once
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/Shortcut.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/View.h"

class QAbstractButton;
class QBoxLayout;
class QVBoxLayout;

// Small pieces that tools build their views from: a status line that can
// warn, a switch, plain-text labels and a grouped form for main pages.
namespace ToolViews {

// One status line: the text, and whether it is a warning (shown in orange).
struct StatusLine {
    QString text;
    bool isWarning = false;
    // Assistive technologies announce the text each time it is shown.
    bool announce = false;
};

// The colour of warnings.
QColor warningColour();
// The palette's text colour, faded for secondary texts.
QColor secondaryColour(const QPalette& palette);
// Shows a widget's text in the secondary colour.
void markAsSecondary(QWidget& widget);
// Fills the widget with the light rounded background of panel rows and form sections.
void paintRoundedFill(QWidget& widget);

// A status line that recomputes itself whenever `changed` fires, for as long
// as the view lives. The warning colour holds even where the panel gives its
// status lines a colour of their own.
ViewPtr makeStatus(std::function<StatusLine()> compute, Signal<>& changed);

// A label that shows `text` as it is (never as markup), wrapping when long.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A footer under a form section: the smaller font, the secondary colour.
QLabel* footnote(const QString& text);
// Shows a label's text in the warning colour.
void markAsWarning(QWidget& widget);

// A switch in the brand colour; `compact` makes it small and leaves out the
// visible label (it stays the accessible name), as in the panel.
QAbstractButton* makeSwitch(const QString& label, bool compact);
// A push button in the small size, as quick controls in the panel are.
QAbstractButton* makeSmallButton(const QString& title, std::function<void()> action);

// A settings row for a tool's global shortcut: its label, then a recorder bound
// to the owner's shortcut and showing whether `hotKey` is taken; without the
// keyboard's layout no key press can be read, so the shortcut is only shown.
QHBoxLayout* shortcutRow(const QString& label, std::function<std::optional<Shortcut>()> get,
                         std::function<void(const std::optional<Shortcut>&)> set, GlobalHotKey& hotKey,
                         const KeyboardLayout* layout);

// A tool's page in the main window: grouped sections, one under the other,
// each with an optional header above and an optional footer below.
class FormView final : public QWidget {
public:
    explicit FormView(QWidget* parent = nullptr);
    // A new section; its rows go into the layout given back.
    QVBoxLayout* addSection(const QString& header = {}, const QString& footer = {});

private:
    QVBoxLayout* column_;
};

}  // namespace ToolViews
