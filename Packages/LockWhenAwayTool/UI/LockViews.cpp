/*
 * Builds the Qt widgets for the lock-when-away tool: a status line, an on/off switch, a main page
 * and a settings page. Each one reads from a shared LockWhenAwayController and redraws whenever
 * its changed signal fires. Where a redraw sets a switch or picker, it does so under a
 * QSignalBlocker, so only user actions reach the controller through the toggled or activated
 * handlers. The main page shows the chosen device, its signal and the Bluetooth permission. The
 * settings page builds its device list from devicePickerEntries, and its distance and delay
 * pickers carry their values as item data. The settings page turns scanner discovery on when
 * shown, and off when hidden or destroyed.
 */
#include "LockWhenAwayTool/UI/LockViews.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "LockWhenAwayTool/Core/DevicePicker.h"
#include "LockWhenAwayTool/Core/LockTexts.h"
#include "LockWhenAwayTool/Core/LockWhenAwayController.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using LockTexts::localized;

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// While the controller is off, the placeholder is returned instead of a signal word; the empty
// return after the switch is reached only for a value outside the three cases.
QString signalText(const LockWhenAwayController& c) {
    if (!c.isOn()) return uiText(localized("Turn on to see"));
    switch (c.signal()) {
        case DeviceSignal::near:
            return uiText(localized("Near"));
        case DeviceSignal::far:
            return uiText(localized("Far"));
        case DeviceSignal::notSeen:
            return uiText(localized("Not seen"));
    }
    return {};
}

// restricted and denied share one text; the empty return is reached only for a value outside the
// listed cases.
QString permissionText(BluetoothAuthorization authorization) {
    switch (authorization) {
        case BluetoothAuthorization::notDetermined:
            return uiText(localized("Asked when you turn it on"));
        case BluetoothAuthorization::allowedAlways:
            return uiText(localized("Allowed"));
        case BluetoothAuthorization::restricted:
        case BluetoothAuthorization::denied:
            return uiText(localized("Not allowed"));
    }
    return {};
}

// Returns an untranslated key; the constructor of LockSettings passes it through localized and
// uiText when filling the distance picker.
const char* distanceTitle(LockDistance distance) {
    switch (distance) {
        case LockDistance::near:
            return "Near";
        case LockDistance::medium:
            return "At medium distance";
        case LockDistance::far:
            return "Far";
    }
    return "";
}

// A row: a label on the leading side, `value` on the trailing side.
QHBoxLayout* row(const QString& title, QWidget* value) {
    auto* layout = new QHBoxLayout;
    layout->addWidget(ToolViews::plainLabel(title), 1);
    // A null value leaves the title alone on the row, where its stretch of 1 takes the free width.
    if (value) layout->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return layout;
}

// A single-line dimmed label with an object name so it can be found by name; redraw fills its text
// later.
QLabel* secondaryValue(const QString& objectName) {
    QLabel* label = ToolViews::plainLabel(QString());
    label->setWordWrap(false);
    label->setObjectName(objectName);
    ToolViews::markAsSecondary(*label);
    return label;
}

// The device picker: as wide as its row leaves it, and never wider for a long
// name (a Bluetooth name may be 248 bytes); each name is cut to fit, and
// shown whole in its tooltip.
class NamePicker final : public QComboBox {
public:
    // With AdjustToMinimumContentsLengthWithIcon and a minimum of 16 characters, the size hint no
    // longer follows the longest name; the Expanding policy lets the row give the picker the rest
    // of its width.
    NamePicker() {
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setNames(const QStringList& names) {
        // The full names are kept because the item texts get replaced by cut ones, and each new
        // width needs the originals to cut again.
        names_ = names;
        clear();
        for (const QString& name : names) addItem(name);
        elide();
    }

protected:
    // The base class handles the new size first, then the names are cut again to the new edit
    // field width.
    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The width of the text field inside the combo, less 4 pixels: a 200-pixel field allows
        // 196 pixels of text before a name is cut with an ellipsis.
        const int width = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 4;
        // Bounded by both counts, so an item added some other way than setNames keeps its text and
        // gets no tooltip.
        for (int i = 0; i < count() && i < names_.size(); ++i) {
            setItemText(i, fontMetrics().elidedText(names_[i], Qt::ElideRight, width));
            setItemData(i, names_[i], Qt::ToolTipRole);
        }
    }
    QStringList names_;
};

// Wraps a layout in a plain widget with zero margins, so the whole group can be shown or hidden as
// one.
QWidget* rowWidget(QLayout* layout) {
    auto* widget = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    widget->setLayout(layout);
    return widget;
}
}  // namespace

namespace LockViews {
std::unique_ptr<QWidget> makeLockStatus(LockWhenAwayController& controller, std::function<void(const QString&)> announced) {
    // The last shown problem lives in a shared_ptr so the lambda's copies share it; it starts at
    // the current problem, so a problem already present when the line is built is not announced.
    auto shown = std::make_shared<std::optional<std::string>>(controller.problem());
    ViewPtr view = ToolViews::makeStatus(
        [&controller, shown, announced = std::move(announced)] {
            const auto problem = controller.problem();
            // Announce only a problem that differs from the last one: none to "X" announces, "X"
            // to "X" does not, "X" to none does not.
            const bool announce = problem && problem != *shown;
            *shown = problem;
            ToolViews::StatusLine line{qs(controller.statusLine()), problem.has_value(), announce,
                                       qs(controller.briefStatusLine())};
            if (announce && announced) announced(line.text);
            return line;
        },
        controller.changed);
    // Ownership passes from the ViewPtr to a unique_ptr<QWidget> through release.
    return std::unique_ptr<QWidget>(view.release());
}

std::unique_ptr<QWidget> makeLockSwitch(LockWhenAwayController& controller, bool compact) {
    std::unique_ptr<QAbstractButton> toggle(ToolViews::makeSwitch(uiText(localized("Lock when away")), compact));
    toggle->setObjectName(QStringLiteral("lockSwitch"));
    toggle->setCheckable(true);
    auto redraw = [t = toggle.get(), &controller] {
        // The existing comment gives the reason: the blocker stops setChecked from firing toggled,
        // which would call setOn again.
        const QSignalBlocker quiet(t);  // showing the state is not the user's turn
        t->setChecked(controller.isOn());
    };
    redraw();
    // The subscription to changed is handed to keepWithWidget along with the toggle.
    keepWithWidget(*toggle, controller.changed.connect(redraw));
    // The toggle is the context object, so the connection goes with it; only user toggles arrive
    // here, because redraw blocks signals.
    QObject::connect(toggle.get(), &QAbstractButton::toggled, toggle.get(), [&controller](bool on) { controller.setOn(on); });
    return toggle;
}
}  // namespace LockViews

LockMain::LockMain(LockWhenAwayController& controller, Actions actions, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("LockMain"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new ToolViews::FormView;
    outer->addWidget(form);
    QVBoxLayout* rows = form->addSection(
        {},
        uiText(localized("Your computer only locks; it never unlocks by itself. Pair your phone or watch with this computer in "
                         "your Bluetooth settings first, so that it is known again when its Bluetooth address changes.")));

    // The status line and the switch are passed to titleRow as raw pointers taken from their
    // unique_ptrs.
    rows->addLayout(ToolViews::titleRow(uiText(localized("Lock when away")), LockViews::makeLockStatus(controller).release(),
                                        LockViews::makeLockSwitch(controller, true).release()));

    deviceName_ = secondaryValue(QStringLiteral("deviceName"));
    signal_ = secondaryValue(QStringLiteral("signal"));
    auto* deviceLayout = new QVBoxLayout;
    deviceLayout->setSpacing(8);
    deviceLayout->addLayout(row(uiText(localized("Device")), deviceName_));
    deviceLayout->addLayout(row(uiText(localized("Signal")), signal_));
    // Device and signal rows are grouped in one widget so redraw can swap the whole group with the
    // no-device row.
    deviceRows_ = rowWidget(deviceLayout);
    rows->addWidget(deviceRows_);

    QAbstractButton* choose = ToolViews::makeSmallButton(uiText(localized("Choose in Settings")), actions.chooseInSettings);
    choose->setObjectName(QStringLiteral("chooseInSettings"));
    noDeviceRow_ = rowWidget(row(uiText(localized("No device chosen yet")), choose));
    rows->addWidget(noDeviceRow_);

    permission_ = secondaryValue(QStringLiteral("permission"));
    auto* permissionRow = row(uiText(localized("Bluetooth permission")), permission_);
    QAbstractButton* open =
        ToolViews::makeSmallButton(uiText(localized("Open Bluetooth Settings")), actions.openBluetoothSettings);
    open->setObjectName(QStringLiteral("openBluetoothSettings"));
    // Without an openBluetoothSettings action the button is disabled, matching the header's note
    // that there are then no settings to open.
    open->setEnabled(static_cast<bool>(actions.openBluetoothSettings));
    openSettings_ = open;
    permissionRow->addWidget(open);
    rows->addLayout(permissionRow);

    controller_.refreshAuthorization();  // first asked when a page shows it
    redraw();
    keepWithWidget(*this, controller_.changed.connect([this] { redraw(); }));
    // Each time the program becomes active, authorization is read again, since it may have changed
    // outside the program.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) controller_.refreshAuthorization();
    });
}

void LockMain::showEvent(QShowEvent* event) {
    // Refreshed before the base showEvent runs.
    controller_.refreshAuthorization();
    QWidget::showEvent(event);
}

void LockMain::redraw() {
    // A device counts as chosen only when both an ID and a name are set; if either is missing, the
    // no-device row is shown instead.
    const bool chosen = controller_.deviceID() && controller_.deviceName();
    deviceRows_->setVisible(chosen);
    noDeviceRow_->setVisible(!chosen);
    deviceName_->setText(qs(controller_.deviceName().value_or("")));
    signal_->setText(signalText(controller_));
    permission_->setText(permissionText(controller_.authorization()));
    // The settings button stays visible for every authorization except allowedAlways.
    openSettings_->setVisible(controller_.authorization() != BluetoothAuthorization::allowedAlways);
}

// device_ is created as a NamePicker, which the static_cast in redraw relies on.
LockSettings::LockSettings(LockWhenAwayController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      device_(new NamePicker),
      distance_(new QComboBox),
      delay_(new QComboBox),
      deviceFooter_(ToolViews::footnote(QString())) {
    setObjectName(QStringLiteral("LockSettings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new ToolViews::FormView;
    outer->addWidget(form);

    device_->setObjectName(QStringLiteral("device"));
    QVBoxLayout* first = form->addSection();
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(ToolViews::plainLabel(uiText(localized("Device"))));
    deviceRow->addWidget(device_, 1);
    first->addLayout(deviceRow);
    first->addWidget(deviceFooter_);

    distance_->setObjectName(QStringLiteral("distance"));
    // Each item carries its value as item data, the LockDistance as an int and the delay in
    // seconds, so the handlers read values rather than positions.
    for (LockDistance d : LockDistances::allCases) distance_->addItem(uiText(localized(distanceTitle(d))), static_cast<int>(d));
    delay_->setObjectName(QStringLiteral("delay"));
    for (int seconds : LockWhenAwayController::delayChoices) {
        delay_->addItem(QString::fromStdString(LockTexts::filled("%lld seconds", std::to_string(seconds))), seconds);
    }
    QVBoxLayout* second = form->addSection(
        {}, uiText(localized(
                "Walls, pockets and bags weaken the signal. If your computer locks while you are still there, choose Far "
                "or wait longer.")));
    second->addLayout(row(uiText(localized("Lock when the device is")), distance_));
    second->addLayout(row(uiText(localized("Wait before locking")), delay_));

    // activated fires only for user choices, not for setCurrentIndex, so redraw's own selection
    // never calls choose.
    connect(device_, &QComboBox::activated, this, [this](int index) {
        // The entry the user saw, even when the list has moved on since.
        if (index < 0 || index >= static_cast<int>(shownEntries_.size())) return;
        const DevicePickerEntry entry = shownEntries_[static_cast<std::size_t>(index)];
        switch (entry.kind) {
            case DevicePickerEntry::Kind::none:
                controller_.choose(std::nullopt);
                break;
            case DevicePickerEntry::Kind::chosen:
                // A chosen device is rebuilt from its entry, with 0 and the controller's current
                // time filling the remaining fields.
                controller_.choose(NearbyDevice{*entry.id, entry.name, 0, controller_.now()});
                break;
            case DevicePickerEntry::Kind::nearby:
                // A nearby entry is looked up again in the scanner's current list; if the device
                // has gone since the list was shown, nothing is chosen.
                for (const NearbyDevice& d : controller_.scanner().nearby()) {
                    if (d.id == entry.id) controller_.choose(d);
                }
                break;
        }
    });
    connect(distance_, &QComboBox::activated, this,
            [this](int index) { controller_.setDistance(static_cast<LockDistance>(distance_->itemData(index).toInt())); });
    connect(delay_, &QComboBox::activated, this, [this](int index) { controller_.setDelay(delay_->itemData(index).toInt()); });

    controller_.refreshAuthorization();  // first asked when a page shows it
    redraw();
    keepWithWidget(*this, controller_.changed.connect([this] { redraw(); }));
}

LockSettings::~LockSettings() {
    // Discovery is stopped only if this page started it, meaning it was shown and not hidden
    // since.
    if (shown_) controller_.scanner().setDiscovering(false);
}

void LockSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    controller_.refreshAuthorization();
    // Discovery runs only when Bluetooth is allowedAlways; any other authorization turns it off.
    controller_.scanner().setDiscovering(controller_.authorization() == BluetoothAuthorization::allowedAlways);
}

void LockSettings::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hide without a preceding show returns early, so each setDiscovering(false) pairs with a
    // show.
    if (!shown_) return;
    shown_ = false;
    controller_.scanner().setDiscovering(false);
}

void LockSettings::redraw() {
    const auto entries = devicePickerEntries(controller_.deviceID(), controller_.deviceName(), controller_.scanner().nearby());
    // Rebuilt only when the entries change, so an open list is not disturbed by each step.
    if (entries != shownEntries_ || device_->count() == 0) {
        shownEntries_ = entries;
        const QSignalBlocker quiet(device_);
        QStringList names;
        for (const auto& entry : entries) {
            // The none entry shows a localized None, and every other entry shows its name as
            // given.
            names << (entry.kind == DevicePickerEntry::Kind::none ? uiText(localized("None")) : qs(entry.name));
        }
        static_cast<NamePicker*>(device_)->setNames(names);  // made as one in the constructor
    }
    {
        const QSignalBlocker quiet(device_);
        int selected = 0;
        // The last entry whose id matches the controller's deviceID wins; with no match, index 0
        // is selected.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].id && entries[i].id == controller_.deviceID()) selected = static_cast<int>(i);
        }
        device_->setCurrentIndex(selected);
    }
    {
        const QSignalBlocker quiet(distance_);
        // If the stored distance has no item, findData gives -1 and the picker shows nothing.
        distance_->setCurrentIndex(distance_->findData(static_cast<int>(controller_.distance())));
    }
    {
        const QSignalBlocker quiet(delay_);
        delay_->setCurrentIndex(delay_->findData(controller_.delay()));  // -1: a stored delay that is no choice
    }
    // The footer tells the user how to pair when Bluetooth is allowedAlways, and otherwise says
    // that Bluetooth access is refused.
    deviceFooter_->setText(
        controller_.authorization() == BluetoothAuthorization::allowedAlways
            ? uiText(localized("The list shows the phones and watches paired with this computer. Pair yours in your "
                               "Bluetooth settings first."))
            : uiText(localized("The Bluetooth service of this computer does not let Pellomar Kit in. Your user may need "
                               "to be allowed to use Bluetooth.")));
}
