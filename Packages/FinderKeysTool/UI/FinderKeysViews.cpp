#include "FinderKeysTool/UI/FinderKeysViews.h"

#include <QAccessible>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/SwitchButton.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/Views.h"

namespace FinderKeysViews {
namespace {

const QColor orange(255, 149, 0);
const QColor green(52, 199, 89);

void useSecondaryStyle(QWidget& widget) {
    QPalette palette = widget.palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

QFont callout(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

QLabel* plainLabel(const QString& text, bool wrap = true) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

QLabel* footer(const QString& text, const char* name) {
    auto* label = plainLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(callout(label->font()));
    useSecondaryStyle(*label);
    return label;
}

// Calls `redraw` now and whenever the controller changes, for as long as `widget` lives.
void follow(QWidget& widget, FinderKeysController& controller, std::function<void()> redraw) {
    redraw();
    keepWithWidget(widget, controller.changed.connect(std::move(redraw)));
}

// The status line: a label inside a frame, so that a palette the host puts on
// the frame (the panel's secondary style) does not hide the waiting orange.
class StatusView final : public QWidget {
public:
    explicit StatusView(FinderKeysController& controller) : label_(new StatusLabel(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label_);
        label_->setObjectName(QStringLiteral("statusText"));
        follow(*this, controller, [this, &controller] { redraw(controller); });
    }

private:
    void redraw(const FinderKeysController& controller) {
        const QString text = statusText(controller);
        const bool waiting = controller.isOn() && !controller.isActive();
        if (waiting) {
            QPalette palette = label_->palette();
            palette.setColor(QPalette::WindowText, orange);
            label_->setPalette(palette);
        } else {
            label_->setPalette(QPalette());  // the host's style again
        }
        label_->setPlainText(text);
        label_->setAccessibleName(text);
    }

    StatusLabel* label_;
};

QGroupBox* section(QVBoxLayout* page) {
    auto* box = new QGroupBox;
    page->addWidget(box);
    return box;
}

// The key table: a header, a divider and three rows, the columns aligned at
// the leading edge; each row is read out as one element.
QWidget* keyTable() {
    struct Row {
        const char* key;
        const char* windows;
        const char* action;
    };
    const Row header{"Key", "On Windows", "What Pellomar Kit does"};
    // What the file manager of this desktop is given for each key.
    const Row rows[] = {
        {"Return", "Opens the selection", "Lets Finder open it with Return"},
        {"F2", "Renames", "Lets Finder rename it with F2"},
        {"Delete or Backspace", "Moves to the Recycle Bin", "Presses Delete"},
    };
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("keyTable"));
    auto* layout = new QVBoxLayout(table);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont headerFont = callout(table->font());
    headerFont.setWeight(QFont::DemiBold);
    const QFontMetrics headerMetrics(headerFont);
    const QFontMetrics metrics(table->font());
    int widths[2] = {headerMetrics.horizontalAdvance(tr(header.key)), headerMetrics.horizontalAdvance(tr(header.windows))};
    for (const auto& row : rows) {
        widths[0] = std::max(widths[0], metrics.horizontalAdvance(tr(row.key)));
        widths[1] = std::max(widths[1], metrics.horizontalAdvance(tr(row.windows)));
    }
    auto addRow = [&](const Row& row, bool isHeader) {
        auto* line = new QWidget;
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 2, 0, 2);
        cells->setSpacing(16);
        const QString texts[] = {tr(row.key), tr(row.windows), tr(row.action)};
        for (int i = 0; i < 3; ++i) {
            auto* cell = plainLabel(texts[i], i == 2);
            if (isHeader) cell->setFont(headerFont);
            if (i < 2) cell->setFixedWidth(widths[i] + 4);
            cell->setAccessibleName(QString());
            cells->addWidget(cell, i == 2 ? 1 : 0, Qt::AlignLeft | Qt::AlignTop);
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

QString tr(const char* english) {
    return QString::fromStdString(Bundle::module("FinderKeysTool").localized(english));
}

QString statusText(const FinderKeysController& controller) {
    if (!controller.isOn()) return tr("Off");
    if (controller.isActive()) return tr("On in Finder");
    return tr("Waiting for the Accessibility permission");
}

std::unique_ptr<QWidget> makeSwitch(const Context& context, bool compact) {
    auto toggle = std::make_unique<SwitchButton>(compact ? SwitchButton::Size::small : SwitchButton::Size::regular);
    const QString label = tr("Finder keys like Windows");
    if (!compact) toggle->setText(label);
    toggle->setAccessibleName(label);  // the label may be hidden, but is read out
    if (compact) toggle->setToolTip(label);
    auto& controller = context.controller;
    follow(*toggle, controller, [t = toggle.get(), &controller] {
        const QSignalBlocker quiet(t);  // showing the state is not a user's turn of the switch
        t->setChecked(controller.isOn());
    });
    QObject::connect(toggle.get(), &QAbstractButton::toggled, toggle.get(), [&controller](bool on) { controller.setOn(on); });
    return toggle;
}

std::unique_ptr<QWidget> makeStatus(const Context& context) {
    return std::make_unique<StatusView>(context.controller);
}

std::unique_ptr<QWidget> makeMain(const Context& context) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    auto& controller = context.controller;

    // 1. The switch and the status.
    {
        auto* box = new QVBoxLayout(section(layout));
        QWidget* toggle = makeSwitch(context, false).release();
        toggle->setObjectName(QStringLiteral("switch"));
        box->addWidget(toggle, 0, Qt::AlignLeft);
        QWidget* status = makeStatus(context).release();
        status->setObjectName(QStringLiteral("status"));
        status->setFont(callout(status->font()));
        useSecondaryStyle(*status);
        box->addWidget(status);
    }
    layout->addWidget(footer(tr("Only while Finder is in front, and not while you type a name, search or type a location. "
                                "With Shift, Ctrl, Alt or Super held, keys work as usual."),
                             "whenFooter"));

    // 2. The permission row.
    auto* icon = new QLabel;
    auto* permission = plainLabel(QString(), false);
    permission->setObjectName(QStringLiteral("permission"));
    {
        auto* row = new QHBoxLayout(section(layout));
        row->addWidget(icon);
        row->addWidget(permission);
        row->addStretch(1);
        if (context.openSystemSettings) {
            auto* open = new QPushButton(tr("Open System Settings"));
            open->setObjectName(QStringLiteral("openSettings"));
            QObject::connect(open, &QPushButton::clicked, open, context.openSystemSettings);
            row->addWidget(open);
        }
    }
    layout->addWidget(footer(tr("Pellomar Kit needs an X11 session to change these keys in Finder. It only checks "
                                "whether you are typing, and changes no other keys."),
                             "permissionFooter"));

    // 3. The key table.
    {
        auto* box = new QVBoxLayout(section(layout));
        box->addWidget(keyTable());
    }
    layout->addStretch(1);

    follow(*page, controller, [icon, permission, &controller] {
        const bool trusted = controller.isTrusted();
        permission->setText(trusted ? tr("Accessibility allowed") : tr("Accessibility not allowed yet"));
        icon->setPixmap(
            Symbols::pixmap(trusted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                            QSize(16, 16), trusted ? green : orange, icon->devicePixelRatioF()));
        icon->setAccessibleName(permission->text());
    });
    // When shown, and whenever the program becomes active again (back from the
    // desktop's settings), so that a permission given there takes effect at once.
    controller.update();
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, page.get(), [&controller](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) controller.update();
    });
    return page;
}

}  // namespace FinderKeysViews
