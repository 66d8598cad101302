/*
 * Builds the tool's widgets: a status line, the direct page with one switch per setting and Apply
 * and restore buttons, and the confined page of manual steps and commands. Each live widget is
 * drawn through follow(), which draws at once and keeps a subscription to the applier's changed
 * signal for the widget's life, so what is shown is read back from the applier each time: switches
 * only stage changes, and rows, status and buttons redraw from isOnNow, willBeOn, staged,
 * hasChanges, isWaiting, hasSnapshot and notApplied. Apply and restore both go through the
 * caller's Confirm before they touch the applier. The manual page needs only the catalogue.
 */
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
#include "HandySettingsTool/Core/HandyTexts.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using HandyTexts::localized;

namespace HandyViews {
namespace {

using ToolViews::TextStyle;

// The format is localized first, then the numbers, turned to text in the order given, are handed
// to ToolViews::filled.
QString filled(const char* format, std::initializer_list<long long> numbers) {
    QStringList values;
    for (long long n : numbers) values << QString::number(n);
    return ToolViews::filled(uiText(localized(format)), values);
}

QLabel* caption(const QString& content) {
    return ToolViews::plainLabel(content, TextStyle::footnote, true);
}

// Redraws `widget` now and whenever the applier changes, for as long as the widget lives.
void follow(QWidget& widget, SettingsApplier& applier, const std::function<void()>& redraw) {
    // The first draw happens here, so the widget is right before any change; keepWithWidget ends
    // the subscription together with the widget.
    redraw();
    keepWithWidget(widget, applier.changed.connect(redraw));
}

QCheckBox* makeSwitch(const QString& name) {
    auto* box = new QCheckBox;
    box->setAccessibleName(name);
    QPalette palette = box->palette();
    // The highlight colour tints the switch when it is checked.
    palette.setColor(QPalette::Highlight, BrandColors::teal());
    box->setPalette(palette);
    return box;
}

// A row's texts on the left (title, explanation, state) and its switch on the right.
struct Row {
    QWidget* widget;
    QLabel* state;
    QCheckBox* toggle;
};

Row makeRow(const QString& objectName, const QString& title, const QString& explanation) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ToolViews::plainLabel(title, TextStyle::body, true));
    texts->addWidget(ToolViews::secondaryLabel(explanation, TextStyle::callout));
    // Starts empty; either the row's redraw or showAlreadySo fills it. The object name lets
    // callers find it inside the row.
    auto* state = caption(QString());
    state->setObjectName(QStringLiteral("state"));
    texts->addWidget(state);
    layout->addLayout(texts, 1);
    auto* toggle = makeSwitch(title);
    layout->addWidget(toggle, 0, Qt::AlignTop);
    return {row, state, toggle};
}

// What this desktop does already: on, not switchable, nothing to apply.
void showAlreadySo(const Row& row) {
    row.toggle->setChecked(true);
    row.toggle->setEnabled(false);
    row.state->setText(uiText(localized("Already so on this desktop")));
    row.toggle->setAccessibleDescription(row.state->text());
    ToolViews::markAsSecondary(*row.state);
}

// One catalogue entry, following the applier.
QWidget* makeSettingRow(SettingsApplier& applier, const HandySetting& setting) {
    const Row row = makeRow(QString::fromStdString(setting.id), QString::fromStdString(setting.title),
                            QString::fromStdString(setting.explanation));
    // Rows for what the desktop already does get no follow and no toggled connection, so they
    // never stage anything.
    if (setting.alreadySo) {
        showAlreadySo(row);
        return row.widget;
    }
    // The id is copied into the lambdas. toggle and state are children of row.widget, whose life
    // also bounds the subscription, so the raw pointers stay valid whenever the redraw runs.
    const std::string id = setting.id;
    QCheckBox* toggle = row.toggle;
    QLabel* state = row.state;
    follow(*row.widget, applier, [&applier, id, toggle, state] {
        const bool now = applier.isOnNow(id);
        const bool next = applier.willBeOn(id);
        // Without the blocker, setChecked would emit toggled and stage the value again from inside
        // a redraw.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(next);
        const QString s = stateText(now, next);
        state->setText(s);
        toggle->setAccessibleDescription(s);
        // The accent tint marks a row whose next state differs from its current one, such as one
        // that is off now and turns on when applied.
        ToolViews::setTint(*state, now != next ? ToolViews::Tint::accent : ToolViews::Tint::secondary);
    });
    // Flipping the switch only stages the change; the applier then signals, and the redraw above
    // sets the text and tint.
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [&applier, id](bool on) { applier.stage(id, on); });
    return row.widget;
}

// Home and End: text fields of GTK and Qt already move to the start and end of
// the line (and of the document with Ctrl), so nothing is written anywhere.
QWidget* makeHomeEndRow() {
    const Row row =
        makeRow(QStringLiteral("homeEnd"), uiText(localized("Home and End like Windows")),
                uiText(localized("Home and End jump to the start or end of the line, Ctrl+Home and Ctrl+End to the start or "
                                 "end of the document, and Shift extends the selection. Text fields of Linux programs "
                                 "already work this way.")));
    showAlreadySo(row);
    return row.widget;
}

QWidget* card(QVBoxLayout* into) {
    auto* c = new ToolViews::GroupCard(QString());
    into->addWidget(c);
    return c;
}

// Why the last Apply made nothing, and what to do.
QString notAppliedText(SettingsApplier::NotApplied why) {
    // Both NotApplied values are handled; the empty string after the switch is returned only for a
    // value outside them.
    switch (why) {
        case SettingsApplier::NotApplied::oldSettingsNotSaved:
            return uiText(
                localized("Nothing was applied: your old settings could not be saved first, and without them there would be no "
                          "way back. Check that the disk has room and that Pellomar Kit's settings folder can be written to, "
                          "then click Apply again."));
        case SettingsApplier::NotApplied::anotherCopySavedFirst:
            return uiText(
                localized("Nothing was applied: another copy of Pellomar Kit saved your old settings at the same moment. Look "
                          "the settings over, then click Apply again."));
    }
    return {};
}

}  // namespace

QString stateText(bool now, bool next) {
    // Traced: now false and next true gives "Now: off, turns on when you apply"; now and next both
    // true gives "Now: on".
    if (now == next) return now ? uiText(localized("Now: on")) : uiText(localized("Now: off"));
    return now ? uiText(localized("Now: on, turns off when you apply")) : uiText(localized("Now: off, turns on when you apply"));
}

QString statusText(const SettingsApplier& applier) {
    // Waiting for the snapshot wins over everything else, and a single staged change gets its own
    // singular wording.
    if (applier.isWaiting()) return uiText(localized("Waiting to save your old settings before applying"));
    if (applier.staged().size() == 1) return uiText(localized("1 change ready to apply"));
    if (!applier.staged().empty()) {
        return filled("%lld changes ready to apply", {static_cast<long long>(applier.staged().size())});
    }
    // Reached only with nothing staged: with 5 settings, 2 of them on now, the text is "2 of 5
    // on".
    long long on = 0;
    for (const auto& s : applier.settings()) on += applier.isOnNow(s.id) ? 1 : 0;
    return filled("%lld of %lld on", {on, static_cast<long long>(applier.settings().size())});
}

std::unique_ptr<QWidget> makeHandyStatus(SettingsApplier& applier) {
    // The shared status line: wraps to two lines and ends what does not fit with an ellipsis.
    auto label = std::make_unique<StatusLabel>();
    // The raw pointer is kept because ownership of the label passes to the caller; the
    // subscription ends with the label, so raw is never used after it is gone.
    StatusLabel* raw = label.get();
    follow(*label, applier, [raw, &applier] { raw->setPlainText(statusText(applier)); });
    return label;
}

std::unique_ptr<QWidget> makeHandySettingsView(SettingsApplier& applier, Confirm confirm) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setSpacing(12);

    // The cast holds because card() always makes a GroupCard.
    auto* top = static_cast<ToolViews::GroupCard*>(card(layout));
    // The card's column sets no spacing between its rows; the rows' own texts
    // and buttons are kept apart here.
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(12);
    // Once released, the status widget is owned by the page through the layout it is added to.
    QWidget* status = makeHandyStatus(applier).release();
    status->setObjectName(QStringLiteral("status"));
    ToolViews::markAsSecondary(*status);
    topRow->addWidget(status, 1);
    auto* apply = new QPushButton(uiText(localized("Apply")));
    apply->setObjectName(QStringLiteral("apply"));
    apply->setDefault(true);
    apply->setAutoDefault(true);
    topRow->addWidget(apply);
    top->content()->addLayout(topRow);
    // Why the last Apply made nothing, until the next one.
    auto* notApplied = ToolViews::plainLabel(QString(), TextStyle::callout, true);
    notApplied->setObjectName(QStringLiteral("notApplied"));
    ToolViews::markAsWarning(*notApplied);
    top->content()->addWidget(notApplied);
    top->content()->addWidget(ToolViews::secondaryLabel(
        uiText(
            localized("Files takes the new settings at once and its windows stay open; list view shows from the next folder you "
                      "open.")),
        TextStyle::callout));

    auto* rows = static_cast<ToolViews::GroupCard*>(card(layout));
    for (const auto& setting : applier.settings()) rows->content()->addWidget(makeSettingRow(applier, setting));

    auto* keys = static_cast<ToolViews::GroupCard*>(card(layout));
    keys->content()->addWidget(makeHomeEndRow());

    // Built directly, not through card(), so that it can carry its own object name and the redraw
    // can hide the whole section.
    auto* restore = new ToolViews::GroupCard(QString());
    restore->setObjectName(QStringLiteral("restoreSection"));
    auto* restoreRow = new QHBoxLayout;
    restoreRow->setSpacing(12);
    restoreRow->addWidget(
        ToolViews::secondaryLabel(uiText(localized("Undo everything Pellomar Kit changed here.")), TextStyle::callout), 1);
    auto* back = new QPushButton(uiText(localized("Back to my old settings")));
    back->setObjectName(QStringLiteral("restore"));
    restoreRow->addWidget(back);
    restore->content()->addLayout(restoreRow);
    layout->addWidget(restore);
    layout->addStretch(1);

    follow(*page, applier, [&applier, apply, restore, notApplied] {
        // Apply stays disabled while nothing is staged and while the applier is still waiting to
        // save the old settings.
        apply->setEnabled(applier.hasChanges() && !applier.isWaiting());
        // The way back is offered only once a snapshot of the old settings exists.
        restore->setVisible(applier.hasSnapshot());
        const auto why = applier.notApplied();
        // The warning keeps its text until the applier's notApplied is cleared, so it stays after
        // a failed Apply until a later redraw finds nothing to report.
        notApplied->setText(why ? notAppliedText(*why) : QString());
        notApplied->setVisible(why.has_value());
    });
    QObject::connect(apply, &QPushButton::clicked, apply, [&applier, confirm] {
        // Checked again at the click, so a click that arrives with nothing staged does not even
        // ask.
        if (!applier.hasChanges()) return;
        if (confirm({localized("Apply the settings?"), localized("Files takes them at once; its windows stay open."),
                     localized("Apply")})) {
            applier.apply();
        }
    });
    QObject::connect(back, &QPushButton::clicked, back, [&applier, confirm] {
        // Restore does not check hasChanges first: it undoes what was already applied, not what is
        // staged.
        if (confirm({localized("Back to your old settings?"),
                     localized("Puts back exactly how these settings were before Pellomar Kit changed them."),
                     localized("Back to my old settings")})) {
            applier.restoreSnapshot();
        }
    });
    return page;
}

std::unique_ptr<QWidget> makeManualSettingsView(const std::vector<HandySetting>& settings) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setSpacing(12);
    layout->addWidget(ToolViews::secondaryLabel(
        uiText(localized("Change these yourself in a few clicks, or copy the command and paste it in a terminal.")),
        TextStyle::callout));
    auto* list = static_cast<ToolViews::GroupCard*>(card(layout));
    // Which entry's command was copied last; shared by the buttons of this page only.
    auto copied = std::make_shared<std::string>();
    auto buttons = std::make_shared<std::vector<std::pair<std::string, QPushButton*>>>();
    for (const auto& setting : settings) {
        auto* block = new QWidget;
        block->setObjectName(QString::fromStdString(setting.id));
        auto* v = new QVBoxLayout(block);
        v->setSpacing(4);
        v->setContentsMargins(0, 2, 0, 2);
        v->addWidget(ToolViews::plainLabel(QString::fromStdString(setting.title), TextStyle::body, true));
        v->addWidget(ToolViews::secondaryLabel(QString::fromStdString(setting.explanation), TextStyle::callout));
        auto* step = new QHBoxLayout;
        step->addWidget(ToolViews::symbolLabel(QStringLiteral("hand.point.right"), 14, ToolViews::Tint::secondary), 0,
                        Qt::AlignTop);
        step->addWidget(ToolViews::plainLabel(QString::fromStdString(setting.manualStep), TextStyle::callout, true), 1);
        v->addLayout(step);
        // An entry without a command shows only its manual step; it gets no copy button and is not
        // in the shared list.
        if (const auto command = DesktopSettings::command(setting)) {
            auto* row = new QHBoxLayout;
            auto* commandLabel = caption(QString::fromStdString(*command));
            commandLabel->setObjectName(QStringLiteral("command"));
            commandLabel->setFont(ToolViews::font(TextStyle::footnote, QFontDatabase::systemFont(QFontDatabase::FixedFont)));
            commandLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            ToolViews::markAsSecondary(*commandLabel);
            row->addWidget(commandLabel, 1);
            auto* copy = new QPushButton(uiText(localized("Copy command")));
            copy->setObjectName(QStringLiteral("copy"));
            row->addWidget(copy, 0, Qt::AlignTop);
            v->addLayout(row);
            buttons->emplace_back(setting.id, copy);
            const std::string id = setting.id;
            const QString commandText = QString::fromStdString(*command);
            QObject::connect(copy, &QPushButton::clicked, copy, [copied, buttons, id, commandText] {
                QClipboard* clipboard = QGuiApplication::clipboard();
                // The clipboard is cleared before the new text is set.
                clipboard->clear();
                clipboard->setText(commandText);
                *copied = id;
                // Every button on the page is relabelled, so only the one just clicked reads
                // "Copied" and the one copied before it goes back to "Copy command".
                for (const auto& [entry, button] : *buttons) {
                    button->setText(entry == id ? uiText(localized("Copied")) : uiText(localized("Copy command")));
                }
            });
        }
        list->content()->addWidget(block);
    }
    layout->addStretch(1);
    return page;
}

}  // namespace HandyViews
