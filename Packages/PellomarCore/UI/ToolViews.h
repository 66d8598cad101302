#pragma once
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/Shortcut.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/View.h"
#include "PellomarCore/Core/WindowManagerName.h"

class QAbstractButton;
class QBoxLayout;
class QVBoxLayout;

// The one view kit: text styles, the secondary and warning colours, and the
// small pieces that tools and the shell's windows build their views from: a
// status line that can warn, a switch, plain-text labels, a title row, cards
// and a grouped form for main pages. Texts from tools and the outside are
// always shown as plain text.
namespace ToolViews {

// The sizes and weights of text, in pixels so that every view agrees.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, footnote };
QFont font(TextStyle style, const QFont& base = QFont());
// `format` with each "%@" (or "%lld") filled in turn.
QString filled(QString format, const QStringList& values);

// One status line: the text, and whether it is a warning (shown in orange).
struct StatusLine {
    QString text;
    bool isWarning = false;
    // Assistive technologies announce the text each time it is shown.
    bool announce = false;
    // A shorter form that keeps the reason, for where the whole text does not
    // fit (the panel); the whole text is then the tooltip.
    QString brief = {};
};

// The colours of texts and symbols beside the palette's own. Each has a shade
// for the light look and one for the dark, chosen to read at 4.5:1 or more on
// every background the windows draw (window, cards, the panel's rows, the
// tinted boxes), since a colour that reads on white is lost on dark grey and
// the other way round.
enum class Tint {
    text,       // the palette's text colour
    secondary,  // the text colour, faded
    separator,  // the text colour, faded further, for thin lines between parts
    warning,    // orange
    accent,     // the brand's teal
    success,    // green
    selection,  // blue, the background of a chosen entry under white text
};
// The tint's colour for the look of `palette` (its window colour says light or dark).
QColor tintColour(Tint tint, const QPalette& palette);
// Gives `role` of the widget's palette the tint's colour, and gives it again
// whenever the program's palette changes (light to dark) while the widget
// lives; a later call replaces the tint. A colour set on the widget by other
// means since is left alone.
void setTint(QWidget& widget, Tint tint, QPalette::ColorRole role = QPalette::WindowText);
// Calls `apply` now and again whenever the widget's palette changes, for as
// long as the widget lives: for what is drawn once in a colour of the palette,
// such as a symbol's picture or a button's icon.
void followPalette(QWidget& widget, std::function<void()> apply);

// The colour of warnings, in the application's palette or in `palette`.
QColor warningColour();
QColor warningColour(const QPalette& palette);
// The palette's text colour, faded for secondary texts.
QColor secondaryColour(const QPalette& palette);
// The palette's text colour, faded for thin lines between parts.
QColor separatorColour(const QPalette& palette);
// Shows a widget's text in the secondary colour, and keeps it so when the
// program's palette changes (light to dark) while the widget is shown.
void markAsSecondary(QWidget& widget);
// Draws a widget's line in the separator colour, following the palette alike.
void markAsSeparator(QWidget& widget);
// Gives a widget's text the size and weight of `style`.
void setTextStyle(QWidget& widget, TextStyle style);
// Fills the widget with the light rounded background of panel rows and form sections.
void paintRoundedFill(QWidget& widget);

// A status line that recomputes itself whenever `changed` fires, for as long
// as the view lives. The warning colour holds even where the panel gives its
// status lines a colour of their own.
ViewPtr makeStatus(std::function<StatusLine()> compute, Signal<>& changed);

// A label that shows `text` as it is (never as markup), wrapping when long.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A label that shows `text` as it is in `style`, wrapping when asked.
QLabel* plainLabel(const QString& text, TextStyle style, bool wrap = false, QWidget* parent = nullptr);
// A label in the secondary colour.
QLabel* secondaryLabel(const QString& text, TextStyle style, bool wrap = true);
// A footer under a form section: the footnote size, the secondary colour.
QLabel* footnote(const QString& text);
// A symbol drawn into a label, hidden from accessibility.
QLabel* symbolLabel(const QString& symbol, int pixels, const QColor& colour);
// A symbol in a tint, drawn again when the palette changes.
QLabel* symbolLabel(const QString& symbol, int pixels, Tint tint);
// Shows a label's text in the warning colour, following the palette.
void markAsWarning(QWidget& widget);

// A switch in the brand colour; `compact` makes it small and leaves out the
// visible label (it stays the accessible name), as in the panel.
QAbstractButton* makeSwitch(const QString& label, bool compact);
// A push button in the small size, as quick controls in the panel are.
QAbstractButton* makeSmallButton(const QString& title, std::function<void()> action);

// A settings row for a tool's global shortcut: its label, then a recorder bound
// to the owner's shortcut, showing whether `hotKey` is taken and whether
// `windowManager` needs Super pressed first in it; without the keyboard's
// layout no key press can be read, so the shortcut is only shown.
QHBoxLayout* shortcutRow(const QString& label, std::function<std::optional<Shortcut>()> get,
                         std::function<void(const std::optional<Shortcut>&)> set, GlobalHotKey& hotKey,
                         const KeyboardLayout* layout, WindowManagerName& windowManager);

// The first row of a tool's page: its title, and its status line under it, on
// the left; its switch or button on the right. `status` and `control` may be
// null; the row takes both and gives the status the page's secondary style.
QHBoxLayout* titleRow(const QString& title, QWidget* status, QWidget* control);

// A titled card on the control background with a thin border.
class GroupCard final : public QFrame {
public:
    explicit GroupCard(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* content_;
};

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
