#include "FinderKeysTool/UI/FinderKeysViews.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "FinderKeysTool/Core/FinderKeysTexts.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using FinderKeysTexts::localized;

namespace FinderKeysViews {
namespace {

// The key table: a header, a divider and three rows, the columns aligned at
// the leading edge; each row is read out as one element. Every column wraps
// and takes a fixed share of the width in every row, so the columns stay
// aligned and none is squeezed to a word per line on a narrow page.
QWidget* keyTable() {
    struct Row {
        const char* key;
        const char* windows;
        const char* action;
    };
    const Row header{"Key", "On Windows", "What Pellomar Kit does"};
    // What the file manager of this desktop is given for each key.
    const Row rows[] = {
        {"Return", "Opens the selection", "Lets Files open it with Return"},
        {"F2", "Renames", "Lets Files rename it with F2"},
        {"Delete or Backspace", "Moves to the Recycle Bin", "Presses Delete"},
    };
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("keyTable"));
    auto* layout = new QVBoxLayout(table);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont headerFont = table->font();
    headerFont.setWeight(QFont::DemiBold);
    constexpr int shares[] = {3, 4, 5};
    auto addRow = [&](const Row& row, bool isHeader) {
        auto* line = new QWidget;
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 2, 0, 2);
        cells->setSpacing(16);
        const QString texts[] = {uiText(localized(row.key)), uiText(localized(row.windows)), uiText(localized(row.action))};
        for (int i = 0; i < 3; ++i) {
            auto* cell = ToolViews::plainLabel(texts[i]);
            cell->setWordWrap(true);
            if (isHeader) cell->setFont(headerFont);
            cell->setAccessibleName(QString());
            cells->addWidget(cell, shares[i], Qt::AlignTop);
        }
        line->setAccessibleName(texts[0] + QStringLiteral(", ") + texts[1] + QStringLiteral(", ") + texts[2]);
        line->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(line);
    };
    addRow(header, true);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    for (const auto& row : rows) addRow(row, false);
    return table;
}

}  // namespace

QString statusText(const FinderKeysController& controller) {
    if (!controller.isOn()) return uiText(localized("Off"));
    if (controller.isActive() && !controller.canReadFocus()) {
        return uiText(localized("Not working: the accessibility bus is not running, so typing cannot be told apart"));
    }
    if (controller.isActive()) return uiText(localized("On in Files"));
    return uiText(localized("Waiting for the Accessibility permission"));
}

std::unique_ptr<QWidget> makeFinderKeysSwitch(const Context& context, bool compact) {
    std::unique_ptr<QAbstractButton> toggle(ToolViews::makeSwitch(uiText(localized("File manager keys like Windows")), compact));
    toggle->setObjectName(QStringLiteral("switch"));
    auto& controller = context.controller;
    auto* t = toggle.get();
    t->setChecked(controller.isOn());
    QObject::connect(t, &QAbstractButton::toggled, t, [&controller](bool on) {
        if (on != controller.isOn()) controller.setOn(on);
    });
    keepWithWidget(*t, controller.changed.connect([t, &controller] {
        if (t->isChecked() != controller.isOn()) t->setChecked(controller.isOn());
    }));
    return toggle;
}

std::unique_ptr<QWidget> makeFinderKeysStatus(const Context& context) {
    auto& controller = context.controller;
    ViewPtr view = ToolViews::makeStatus(
        [&controller]() -> ToolViews::StatusLine {
            return {statusText(controller), controller.isOn() && !(controller.isActive() && controller.canReadFocus())};
        },
        controller.changed);
    return std::unique_ptr<QWidget>(adoptView(std::move(view)));
}

std::unique_ptr<QWidget> makeMain(const Context& context) {
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("FinderKeysMain"));
    auto& controller = context.controller;

    // 1. The switch and the status.
    QVBoxLayout* first = page->addSection(
        {}, uiText(localized("Only while Files is in front, and not while you type a name, search or type a location. "
                             "With Shift, Ctrl, Alt or Super held, keys work as usual.")));
    // The name wraps beside a compact switch: a long translation never widens the page.
    first->addLayout(ToolViews::titleRow(uiText(localized("File manager keys like Windows")),
                                         makeFinderKeysStatus(context).release(), makeFinderKeysSwitch(context, true).release()));

    // 2. The permission row.
    QVBoxLayout* second =
        page->addSection({}, uiText(localized("Pellomar Kit needs an X11 session to change these keys in Files. It only checks "
                                              "whether you are typing, and changes no other keys.")));
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    QLabel* permission = ToolViews::plainLabel(QString());
    permission->setObjectName(QStringLiteral("permission"));
    row->addWidget(icon);
    row->addWidget(permission, 1);
    if (context.openSystemSettings) {
        auto* open = new QPushButton(uiText(localized("Open Settings")));
        open->setObjectName(QStringLiteral("openSettings"));
        QObject::connect(open, &QPushButton::clicked, open, context.openSystemSettings);
        row->addWidget(open);
    }
    second->addLayout(row);

    // 3. The key table.
    page->addSection()->addWidget(keyTable());

    auto refresh = [icon, permission, &controller] {
        const bool trusted = controller.isTrusted();
        permission->setText(trusted ? uiText(localized("Accessibility allowed"))
                                    : uiText(localized("Accessibility not allowed yet")));
        icon->setPixmap(Symbols::pixmap(
            trusted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), QSize(16, 16),
            ToolViews::tintColour(trusted ? ToolViews::Tint::success : ToolViews::Tint::warning, icon->palette()),
            icon->devicePixelRatioF()));
    };
    // Drawn again in the new palette's shades after a switch between light and dark.
    ToolViews::followPalette(*icon, refresh);
    keepWithWidget(*page, controller.changed.connect(refresh));
    // When shown, and whenever the program becomes active again (back from the
    // desktop's settings), so that a permission given there takes effect at once.
    controller.update();
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, page.get(), [&controller](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) controller.update();
    });
    return page;
}

}  // namespace FinderKeysViews
