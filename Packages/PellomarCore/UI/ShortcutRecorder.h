#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/Shortcut.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/WindowManagerName.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;

// The control with which the user sets or clears a tool's global shortcut: a
// button showing the shortcut; clicking it records the next acceptable key
// combination. While it records, every global hot key of the program is
// suspended, so the combination reaches the recorder even when it is one of
// the program's own; they are registered again when recording ends, also when
// the recorder is hidden or destroyed while recording. Below it, a warning when
// the owner reports that the shortcut is taken by another application, and a
// note when the window manager needs Super pressed first in it.
//
// The owner stores the shortcut and registers it; typically:
//   auto r = std::make_unique<ShortcutRecorder>(
//       ShortcutRecorder::Binding{[&] { return setting.value(); },
//                                 [&](auto s) { setting.setValue(s); hotKey->registerShortcut(s); }},
//       hotKey->isTaken());
//   keepWithWidget(*r, hotKey->isTakenChanged.connect([w = r.get()](bool t) { w->setTaken(t); }));
class ShortcutRecorder final : public QWidget {
    Q_OBJECT

public:
    // A two-way binding to the owner's shortcut.
    struct Binding {
        std::function<std::optional<Shortcut>()> get;
        std::function<void(const std::optional<Shortcut>&)> set;
    };

    // Keys are read and named through the user's keyboard layout, which outlives the recorder.
    ShortcutRecorder(Binding shortcut, bool isTaken, const KeyboardLayout& layout, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // Starts listening for a combination: suspends all hot keys and takes every key press of the program.
    void start();
    // Stops listening and registers the hot keys again; harmless when not recording.
    void stop();
    bool isRecording() const { return recording_; }
    // The owner's hot key reports whether the combination is taken.
    void setTaken(bool taken);
    // Shows the binding's current shortcut again, after the owner changed it.
    void refresh();
    // From now on, a note under the button says to press Super first while the
    // shortcut shown needs it under that window manager (needsSuperFirst),
    // also after the name changes. The name outlives the recorder.
    void followWindowManager(WindowManagerName& windowManager);

    // The combination of a key press: its stored key code (the layout's answer for the native key
    // code and symbol the event carries) and its modifiers (Control, Alt as Option, Shift,
    // Super/Meta as Command; Caps Lock, Num Lock and the keypad flag are ignored). None for a key
    // that has no stored key code.
    static std::optional<Shortcut> shortcutOf(const QKeyEvent& event, const KeyboardLayout& layout);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    class Monitor;
    void handleKey(const QKeyEvent& event);

    Binding shortcut_;
    const KeyboardLayout& layout_;
    bool isTaken_;
    bool recording_ = false;
    std::unique_ptr<Monitor> monitor_;
    QPushButton* button_;
    QToolButton* clear_;
    QLabel* warning_;
    QLabel* superFirst_;
    const WindowManagerName* windowManager_ = nullptr;
    Subscription windowManagerWatch_;
};
