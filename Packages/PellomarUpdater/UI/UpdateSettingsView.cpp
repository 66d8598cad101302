/*
 * Builds the settings row, a checkbox and a "Check now" button, and keeps it in step with the
 * controller. Clicks go straight to the controller, and the controller's changed signal, like the
 * constructor once, redraws the row from the controller's state through showState.
 */
#include "PellomarUpdater/UI/UpdateSettingsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "PellomarCore/UI/UiText.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/Core/UpdaterTexts.h"

using UpdaterTexts::localized;

namespace {}  // namespace

UpdateSettingsView::UpdateSettingsView(UpdateController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("UpdateSettingsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    automatic_ = new QCheckBox(uiText(localized("Check for updates automatically")));
    automatic_->setObjectName(QStringLiteral("autoCheck"));
    checkNow_ = new QPushButton(uiText(localized("Check now")));
    checkNow_->setObjectName(QStringLiteral("checkNow"));
    row->addWidget(automatic_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(checkNow_, 0, Qt::AlignVCenter);
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { controller_.setChecksAutomatically(on); });
    connect(checkNow_, &QPushButton::clicked, this, [this] { controller_.checkNow(); });
    // Kept in a member so the subscription lasts as long as the view.
    changed_ = controller_.changed.connect([this] { showState(); });
    showState();
}

void UpdateSettingsView::showState() {
    // Blocks toggled while the box is set from the controller, so redrawing does not write the
    // value back through setChecksAutomatically.
    const QSignalBlocker blocker(automatic_);
    // A build that cannot check never shows automatic checks as on.
    automatic_->setChecked(controller_.canCheck() && controller_.checksAutomatically());
    automatic_->setEnabled(controller_.canCheck());
    checkNow_->setEnabled(!controller_.isChecking() && !controller_.isInstalling());
}
