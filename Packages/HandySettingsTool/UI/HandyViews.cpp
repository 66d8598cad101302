#include "HandySettingsTool/UI/HandyViews.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarCore/UI/WindowKit.h"

namespace HandyViews {
namespace {

using WindowKit::TextStyle;

QString filled(const char* format, std::initializer_list<long long> numbers) {
    QStringList values;
    for (long long n : numbers) values << QString::number(n);
    return WindowKit::filled(text(format), values);
}

QLabel* caption(const QString& content) {
    auto* label = WindowKit::plainLabel(content, TextStyle::callout, true);
    QFont f = label->font();
    if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() * 0.9);
    } else {
        f.setPixelSize(std::max(1, f.pixelSize() * 9 / 10));
    }
    label->setFont(f);
    return label;
}

void setColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

// Redraws `widget` now and whenever the applier changes, for as long as the widget lives.
void follow(QWidget& widget, SettingsApplier& applier, const std::function<void()>& redraw) {
    redraw();
    keepWithWidget(widget, applier.changed.connect(redraw));
}

QCheckBox* makeSwitch(const QString& name) {
    auto* box = new QCheckBox;
    box->setAccessibleName(name);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Highlight, BrandColors::teal());
    box->setPalette(palette);
    return box;
}

// One catalogue entry: its texts on the left, its switch on the right.
QWidget* settingRow(SettingsApplier& applier, const HandySetting& setting) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString(setting.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(WindowKit::plainLabel(QString::fromStdString(setting.title), TextStyle::body));
    texts->addWidget(WindowKit::secondaryLabel(QString::fromStdString(setting.explanation), TextStyle::callout));
    auto* state = caption(QString());
    state->setObjectName(QStringLiteral("state"));
    texts->addWidget(state);
    layout->addLayout(texts, 1);
    auto* toggle = makeSwitch(QString::fromStdString(setting.title));
    layout->addWidget(toggle, 0, Qt::AlignTop);
    const std::string id = setting.id;
    follow(*row, applier, [&applier, id, toggle, state] {
        const bool now = applier.isOnNow(id);
        const bool next = applier.willBeOn(id);
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(next);
        const QString s = stateText(now, next);
        state->setText(s);
        toggle->setAccessibleDescription(s);
        setColour(*state, now != next ? BrandColors::teal() : WindowKit::Colors::secondary(state->palette()));
    });
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [&applier, id](bool on) { applier.stage(id, on); });
    return row;
}

// The Home/End row reads the file's true state again each time it is shown.
class HomeEndRow final : public QWidget {
public:
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onShow) onShow();
    }
};

QWidget* homeEndRow(const KeyBindingsFile& file) {
    auto* row = new HomeEndRow;
    row->setObjectName(QStringLiteral("homeEnd"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(WindowKit::plainLabel(text("Home and End like Windows"), TextStyle::body));
    texts->addWidget(WindowKit::secondaryLabel(
        text("Writes Home and End (start or end of the line) and Control-Home and Control-End (start or end of the "
             "document) into the key settings file in your home folder, for programs that read it. Most Linux "
             "programs already move this way. Applies to programs you open after this."),
        TextStyle::callout));
    auto* problem = caption(QString());
    problem->setObjectName(QStringLiteral("problem"));
    setColour(*problem, Qt::red);
    problem->hide();
    texts->addWidget(problem);
    layout->addLayout(texts, 1);
    auto* toggle = makeSwitch(text("Home and End like Windows"));
    layout->addWidget(toggle, 0, Qt::AlignTop);
    auto show = [toggle, file] {
        const bool on = file.isOn();
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
        toggle->setAccessibleDescription(stateText(on, on));
    };
    show();
    row->onShow = show;
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [file, problem, show](bool on) {
        const auto message = changeKeyBindings(file, on);
        problem->setText(message.value_or(QString()));
        problem->setVisible(message.has_value());
        show();
    });
    return row;
}

QWidget* card(QVBoxLayout* into) {
    auto* c = new WindowKit::GroupCard(QString());
    into->addWidget(c);
    return c;
}

}  // namespace

QString text(const char* english) {
    return QString::fromStdString(Bundle::module("HandySettingsTool").localized(english));
}

QString stateText(bool now, bool next) {
    if (now == next) return now ? text("Now: on") : text("Now: off");
    return now ? text("Now: on, turns off when you apply") : text("Now: off, turns on when you apply");
}

QString statusText(const SettingsApplier& applier) {
    if (!applier.staged().empty()) {
        return filled("%lld changes ready to apply", {static_cast<long long>(applier.staged().size())});
    }
    long long on = 0;
    for (const auto& s : applier.settings()) on += applier.isOnNow(s.id) ? 1 : 0;
    return filled("%lld of %lld on", {on, static_cast<long long>(applier.settings().size())});
}

std::optional<QString> changeKeyBindings(const KeyBindingsFile& file, bool on) {
    const auto failure = on ? file.turnOn() : file.turnOff();
    if (failure == KeyBindingsFile::Failure::unreadable) {
        return text(
            "Your key settings file (Library/KeyBindings/DefaultKeyBinding.dict) could not be read. Pellomar Kit left "
            "it unchanged.");
    }
    if (failure) return text("Pellomar Kit could not change your key settings file. Nothing was changed.");
    if (on && !file.isOn()) {
        return text("Some of these keys already had your own setting. Pellomar Kit left those as they were.");
    }
    return std::nullopt;
}

std::unique_ptr<QWidget> makeStatus(SettingsApplier& applier) {
    // The shared status line: wraps to two lines and ends what does not fit with an ellipsis.
    auto label = std::make_unique<StatusLabel>();
    StatusLabel* raw = label.get();
    follow(*label, applier, [raw, &applier] { raw->setPlainText(statusText(applier)); });
    return label;
}

std::unique_ptr<QWidget> makeSettingsPage(SettingsApplier& applier, const KeyBindingsFile& file, Confirm confirm) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setSpacing(12);

    auto* top = static_cast<WindowKit::GroupCard*>(card(layout));
    auto* topRow = new QHBoxLayout;
    QWidget* status = makeStatus(applier).release();
    status->setObjectName(QStringLiteral("status"));
    setColour(*status, WindowKit::Colors::secondary(status->palette()));
    topRow->addWidget(status, 1);
    auto* apply = new QPushButton(text("Apply (Finder restarts)"));
    apply->setObjectName(QStringLiteral("apply"));
    apply->setDefault(true);
    apply->setAutoDefault(true);
    topRow->addWidget(apply);
    top->content()->addLayout(topRow);
    top->content()->addWidget(WindowKit::secondaryLabel(
        text("Finder restarts once to use the new settings; its windows close for a moment and open again."),
        TextStyle::callout));

    auto* rows = static_cast<WindowKit::GroupCard*>(card(layout));
    for (const auto& setting : applier.settings()) rows->content()->addWidget(settingRow(applier, setting));

    auto* keys = static_cast<WindowKit::GroupCard*>(card(layout));
    keys->content()->addWidget(homeEndRow(file));

    auto* restore = new WindowKit::GroupCard(QString());
    restore->setObjectName(QStringLiteral("restoreSection"));
    auto* restoreRow = new QHBoxLayout;
    restoreRow->addWidget(WindowKit::secondaryLabel(text("Undo everything Pellomar Kit changed here."), TextStyle::callout), 1);
    auto* back = new QPushButton(text("Back to my old settings"));
    back->setObjectName(QStringLiteral("restore"));
    restoreRow->addWidget(back);
    restore->content()->addLayout(restoreRow);
    layout->addWidget(restore);
    layout->addStretch(1);

    follow(*page, applier, [&applier, apply, restore] {
        apply->setEnabled(applier.hasChanges());
        restore->setVisible(applier.hasSnapshot());
    });
    QObject::connect(apply, &QPushButton::clicked, apply, [&applier, confirm] {
        if (!applier.hasChanges()) return;
        if (confirm({text("Apply the settings?").toStdString(),
                     text("Finder restarts once. Its windows close for a moment and open again; nothing is lost.").toStdString(),
                     text("Apply").toStdString()})) {
            applier.apply();
        }
    });
    QObject::connect(back, &QPushButton::clicked, back, [&applier, confirm] {
        if (confirm({text("Back to your old settings?").toStdString(),
                     text("Puts back exactly how these settings were before Pellomar Kit changed them. Finder restarts "
                          "once.")
                         .toStdString(),
                     text("Back to my old settings").toStdString()})) {
            applier.restoreSnapshot();
        }
    });
    return page;
}

std::unique_ptr<QWidget> makeManualPage(const std::vector<HandySetting>& settings) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setSpacing(12);
    layout->addWidget(WindowKit::secondaryLabel(
        text("Change these yourself in a few clicks, or copy the command and paste it in a terminal."), TextStyle::callout));
    auto* list = static_cast<WindowKit::GroupCard*>(card(layout));
    // Which entry's command was copied last; shared by the buttons of this page only.
    auto copied = std::make_shared<std::string>();
    auto buttons = std::make_shared<std::vector<std::pair<std::string, QPushButton*>>>();
    for (const auto& setting : settings) {
        auto* block = new QWidget;
        block->setObjectName(QString::fromStdString(setting.id));
        auto* v = new QVBoxLayout(block);
        v->setSpacing(4);
        v->setContentsMargins(0, 2, 0, 2);
        v->addWidget(WindowKit::plainLabel(QString::fromStdString(setting.title), TextStyle::body));
        v->addWidget(WindowKit::secondaryLabel(QString::fromStdString(setting.explanation), TextStyle::callout));
        auto* step = new QHBoxLayout;
        step->addWidget(
            WindowKit::symbolLabel(QStringLiteral("hand.point.right"), 14, WindowKit::Colors::secondary(block->palette())), 0,
            Qt::AlignTop);
        step->addWidget(WindowKit::plainLabel(QString::fromStdString(setting.manualStep), TextStyle::callout, true), 1);
        v->addLayout(step);
        if (const auto command = DesktopSettings::command(setting)) {
            auto* row = new QHBoxLayout;
            auto* commandLabel = caption(QString::fromStdString(*command));
            commandLabel->setObjectName(QStringLiteral("command"));
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            if (commandLabel->font().pointSizeF() > 0) mono.setPointSizeF(commandLabel->font().pointSizeF());
            commandLabel->setFont(mono);
            commandLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            setColour(*commandLabel, WindowKit::Colors::secondary(commandLabel->palette()));
            row->addWidget(commandLabel, 1);
            auto* copy = new QPushButton(text("Copy command"));
            copy->setObjectName(QStringLiteral("copy"));
            row->addWidget(copy, 0, Qt::AlignTop);
            v->addLayout(row);
            buttons->emplace_back(setting.id, copy);
            const std::string id = setting.id;
            const QString commandText = QString::fromStdString(*command);
            QObject::connect(copy, &QPushButton::clicked, copy, [copied, buttons, id, commandText] {
                QClipboard* clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(commandText);
                *copied = id;
                for (const auto& [entry, button] : *buttons) {
                    button->setText(entry == id ? text("Copied") : text("Copy command"));
                }
            });
        }
        list->content()->addWidget(block);
    }
    layout->addStretch(1);
    return page;
}

}  // namespace HandyViews
