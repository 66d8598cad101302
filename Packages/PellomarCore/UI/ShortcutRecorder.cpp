/*
 * The control for recording a global shortcut: a button showing the bound shortcut, a clear
 * button, a warning and a note under them. Clicking the button calls start, which suspends every
 * hot key and installs a Monitor as an application-wide event filter. Each key press then reaches
 * handleKey, which turns it into a Shortcut with shortcutOf and then clears, cancels, beeps, or
 * stores it through the Binding's set. stop removes the monitor and resumes the hot keys. refresh
 * rebuilds all visible state from recording_, isTaken_, the binding's get and the window manager.
 */
#include "PellomarCore/UI/ShortcutRecorder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"

using CoreTexts::localized;

namespace {
// Compared against the keyCode the layout gives a pressed Shortcut, not against Qt::Key values:
// the two delete codes clear the shortcut, escapeKey cancels.
constexpr std::uint32_t deleteKey = 51;
constexpr std::uint32_t forwardDeleteKey = 117;
constexpr std::uint32_t escapeKey = 53;

// Keys that only change what other keys do: pressing one alone is not a key press to record.
bool isModifierKey(int key) {
    // handleKey returns early on these, so holding Control or Shift keeps recording until a real
    // key follows instead of beeping.
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Takes every key press the program receives while the recorder records.
class ShortcutRecorder::Monitor final : public QObject {
public:
    // Installed on the application object, so it sees events sent to every object. The destructor
    // checks the application still exists because the recorder can be destroyed after it.
    explicit Monitor(ShortcutRecorder& recorder) : recorder_(recorder) { QCoreApplication::instance()->installEventFilter(this); }
    ~Monitor() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

    // Events other than shortcut overrides and key presses pass on untouched. Returning true for a
    // key press keeps the focused widget from also receiving the key.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting it keeps the program's menu and window shortcuts from acting on the key.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            recorder_.handleKey(*static_cast<QKeyEvent*>(event));
            return true;
        }
        return false;
    }

private:
    ShortcutRecorder& recorder_;
};

ShortcutRecorder::ShortcutRecorder(Binding shortcut, bool isTaken, const KeyboardLayout& layout, QWidget* parent)
    : QWidget(parent), shortcut_(std::move(shortcut)), layout_(layout), isTaken_(isTaken) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignTrailing);

    button_ = new QPushButton(this);
    button_->setMinimumWidth(90);
    button_->setAccessibleDescription(uiText(localized("Press to record a new shortcut")));
    connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
    row->addWidget(button_);

    clear_ = new QToolButton(this);
    clear_->setObjectName("xmark.circle.fill");
    clear_->setAutoRaise(true);
    clear_->setIcon(QIcon::fromTheme("edit-clear", style()->standardIcon(QStyle::SP_LineEditClearButton)));
    clear_->setAccessibleName(uiText(localized("Clear shortcut")));
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (shortcut_.set) shortcut_.set(std::nullopt);
        refresh();
    });
    row->addWidget(clear_);

    warning_ = new QLabel(uiText(localized("Another app already uses this shortcut. Choose another one.")), this);
    warning_->setTextFormat(Qt::PlainText);
    warning_->setWordWrap(true);
    QFont callout = warning_->font();
    // pointSizeF is -1 for a font sized in pixels, and a 1-point font is not shrunk further.
    if (callout.pointSizeF() > 1) callout.setPointSizeF(callout.pointSizeF() - 1);
    warning_->setFont(callout);
    ToolViews::markAsWarning(*warning_);
    column->addWidget(warning_, 0, Qt::AlignTrailing);

    superFirst_ = ToolViews::footnote(uiText(localized("With IceWM, press Super first")));
    superFirst_->setObjectName(QStringLiteral("superFirst"));
    superFirst_->setAlignment(Qt::AlignRight);
    column->addWidget(superFirst_, 0, Qt::AlignTrailing);

    refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
    // Destroying the recorder while it records still resumes the suspended hot keys.
    stop();
}

void ShortcutRecorder::start() {
    recording_ = true;
    GlobalHotKey::suspendAll();
    // Without an application there is no event loop to filter, so recording shows its text but
    // receives no keys.
    if (QCoreApplication::instance()) monitor_ = std::make_unique<Monitor>(*this);
    refresh();
}

void ShortcutRecorder::stop() {
    // Reset even when not recording, so a stray monitor never outlives stop.
    monitor_.reset();
    if (recording_) {
        // Cleared first: resuming tells observers (this recorder among them) about isTaken.
        recording_ = false;
        GlobalHotKey::resumeAll();
    }
    refresh();
}

void ShortcutRecorder::setTaken(bool taken) {
    isTaken_ = taken;
    refresh();
}

void ShortcutRecorder::refresh() {
    // A binding without a getter is shown as having no shortcut.
    const auto current = shortcut_.get ? shortcut_.get() : std::nullopt;
    if (recording_)
        button_->setText(uiText(localized("Type a shortcut\u2026")));
    else if (current)
        button_->setText(QString::fromStdString(current->text(&layout_)));
    else
        button_->setText(uiText(localized("None")));
    // While recording, only the button's prompt is shown; the clear button, the warning and the
    // note hide until stop refreshes.
    clear_->setVisible(current.has_value() && !recording_);
    warning_->setVisible(isTaken_ && !recording_);
    superFirst_->setVisible(windowManager_ && !recording_ && needsSuperFirst(current, windowManager_->value()));
}

void ShortcutRecorder::followWindowManager(WindowManagerName& windowManager) {
    windowManager_ = &windowManager;
    windowManagerWatch_ = windowManager.changed.connect([this] { refresh(); });
    refresh();
}

// Hiding the recorder, for example when its window closes, ends recording so the hot keys are not
// left suspended.
void ShortcutRecorder::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

std::optional<Shortcut> ShortcutRecorder::shortcutOf(const QKeyEvent& event, const KeyboardLayout& layout) {
    // The layout maps the event's native scan code and virtual key to a stored key code; a key it
    // does not know gives no shortcut.
    auto code = layout.keyCode(event.nativeScanCode(), event.nativeVirtualKey());
    if (!code) return std::nullopt;
    using M = Shortcut::Modifiers;
    const auto mods = event.modifiers();
    std::int64_t m = 0;
    // Example: Ctrl+Shift+K gives K's stored code with control|shift set; Alt maps to option and
    // Meta to command.
    if (mods & Qt::ControlModifier) m |= M::control;
    if (mods & Qt::AltModifier) m |= M::option;
    if (mods & Qt::ShiftModifier) m |= M::shift;
    if (mods & Qt::MetaModifier) m |= M::command;
    return Shortcut(*code, m);
}

void ShortcutRecorder::handleKey(const QKeyEvent& event) {
    // Returning without stop keeps recording, waiting for the key that goes with the held
    // modifiers.
    if (isModifierKey(event.key())) return;
    auto pressed = shortcutOf(event, layout_);
    if (pressed && (pressed->keyCode == deleteKey || pressed->keyCode == forwardDeleteKey)) {
        if (shortcut_.set) shortcut_.set(std::nullopt);
        stop();
        return;
    }
    // Escape cancels and leaves the bound shortcut unchanged.
    if (pressed && pressed->keyCode == escapeKey) {
        stop();
        return;
    }
    // Unknown or invalid combinations beep and keep recording, so the user can try again.
    if (!pressed || !pressed->isValid()) {
        QApplication::beep();
        return;
    }
    // set runs while recording_ is still true and the hot keys are still suspended; stop then
    // resumes them.
    if (shortcut_.set) shortcut_.set(*pressed);
    stop();
}
