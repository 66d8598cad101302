/*
 * Drives the update alerts, the progress window and the settings view through Qt the way a person
 * would, then checks what each shows and which answer reaches its callback. Alerts are found among
 * the visible top-level widgets by object name and answered by clicking a named button. Both
 * helpers rely on the dialogs naming their boxes and buttons, and on pending events being
 * processed before each look. Several tests reuse one UpdateDialogs across cases, so each alert is
 * closed before the same kind is opened again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarCore/UI/AlertTitle.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/UI/UpdateDialogs.h"
#include "PellomarUpdater/UI/UpdateSettingsView.h"

namespace {

// Processes pending events first so a box shown by the call just made is already visible. It
// returns the first visible top-level widget with the given object name, or null when none is open
// or that widget is not a QMessageBox.
QMessageBox* openBox(const char* name) {
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

// Clicks every button of the box whose object name matches, or none if no name matches. It then
// processes events so the click's effects are delivered before the caller checks.
void click(QMessageBox* box, const char* button) {
    for (auto* candidate : box->buttons())
        if (candidate->objectName() == QLatin1String(button)) candidate->click();
    QApplication::processEvents();
}

TEST(UpdateDialogs, TheOfferAnswersWithTheButtonClickedAndShowsNotesAsPlainText) {
    UpdateDialogs dialogs;
    struct Case {
        bool canSkip;
        const char* button;
        UpdateWindows::OfferChoice choice;
    };
    // Skip only exists when the offer allows it, so the case that cannot skip answers with later.
    const Case cases[] = {{true, "skip", UpdateWindows::OfferChoice::skip},
                          {true, "updateNow", UpdateWindows::OfferChoice::updateNow},
                          {false, "later", UpdateWindows::OfferChoice::later}};
    for (const auto& c : cases) {
        std::optional<UpdateWindows::OfferChoice> chosen;
        // The notes carry HTML that must arrive escaped in the informative label rather than
        // rendered.
        dialogs.offer("A new version", "Notes with <b>markup</b> & <a href=\"x\">a link</a>", c.canSkip,
                      [&](UpdateWindows::OfferChoice choice) { chosen = choice; });
        QMessageBox* box = openBox("updateOffer");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->buttons().size(), c.canSkip ? 3 : 2);
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->text().contains(QStringLiteral("&lt;b&gt;"))) << "markup from outside is shown as text";
        click(box, c.button);
        EXPECT_EQ(chosen, c.choice) << c.button;
    }
}

// A message box sizes itself to its texts; short ones must not make a narrow box that wraps every line,
// nor one whose title the window manager cuts.
TEST(UpdateDialogs, EveryAlertIsAtLeast380WideWithItsTitleInBold) {
    // All three alerts are opened before any is answered, so each is measured while the others are
    // still up; each is then closed by a button it has.
    UpdateDialogs dialogs;
    dialogs.offer("A new version", "Short.", false, [](UpdateWindows::OfferChoice) {});
    dialogs.installed("Installed", "Short.", [] {});
    dialogs.failed("Failed", "Short.", [](bool) {});
    const std::pair<const char*, const char*> boxes[] = {
        {"updateOffer", "later"}, {"updateInstalled", "restart"}, {"updateFailed", "ok"}};
    for (const auto& [name, button] : boxes) {
        QMessageBox* box = openBox(name);
        ASSERT_TRUE(box) << name;
        EXPECT_GE(box->width(), 380) << name;
        // Beyond the 380 floor, the box must also be wide enough for its title as AlertTitle says
        // it is shown.
        EXPECT_GE(box->width(), AlertTitle::neededWidth(AlertTitle::shownTitle(*box))) << name;
        EXPECT_TRUE(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold()) << name;
        click(box, button);
    }
}

TEST(UpdateDialogs, ProgressGoesFromIndeterminateToItsFractionAndCancelStops) {
    UpdateDialogs dialogs;
    int cancels = 0;
    dialogs.showProgress("Downloading Pellomar Kit 1.130…", "Pellomar Kit", [&] { ++cancels; });
    ASSERT_TRUE(dialogs.progressWindow());
    // A maximum of 0 is QProgressBar's busy state; the first fraction switches it to a 0–100
    // scale, so 0.5 gives 50 and 7 is held at 100.
    EXPECT_EQ(dialogs.progressBar()->maximum(), 0) << "indeterminate at first";
    dialogs.setProgress(0.5);
    EXPECT_EQ(dialogs.progressBar()->maximum(), 100);
    EXPECT_EQ(dialogs.progressBar()->value(), 50);
    dialogs.setProgress(7);
    EXPECT_EQ(dialogs.progressBar()->value(), 100);
    dialogs.progressWindow()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialogs.progressWindow()->isVisible());

    // The same dialogs object shows the window again after a cancel, and Escape reaches the same
    // cancel callback.
    dialogs.showProgress("again", "Pellomar Kit", [&] { ++cancels; });
    QTest::keyClick(dialogs.progressWindow(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 2) << "Escape cancels too";
}

TEST(UpdateDialogs, TheFailureOffersTheManualDownload) {
    UpdateDialogs dialogs;
    struct Case {
        const char* button;  // none: Escape, or the window closed
        bool manually;
    };
    // A null button stands for pressing Escape; only the manual-download button answers true.
    for (const auto& c : {Case{"downloadManually", true}, Case{"ok", false}, Case{nullptr, false}}) {
        std::optional<bool> answer;
        dialogs.failed("Could not update", "The download did not finish.", [&](bool choice) { answer = choice; });
        QMessageBox* box = openBox("updateFailed");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        if (c.button) {
            click(box, c.button);
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_EQ(answer, c.manually) << (c.button ? c.button : "Escape");
        // Each way out closes the alert, so the next case finds a fresh one.
        EXPECT_FALSE(openBox("updateFailed")) << (c.button ? c.button : "Escape") << " leaves the alert open";
    }
}

TEST(UpdateSettingsView, ABuildThatCannotCheckNeverShowsAutomaticChecksOn) {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryDefaults defaults;
    // One empty key and one non-empty key. With the empty one the automatic-check box is both off
    // and disabled, while Check now stays enabled either way.
    for (const std::string key : {"", "AAAA"}) {
        UpdateController controller({"Pellomar Kit", "org.pellomar.Kit", "Pellomar Kit", "https://x/m.json", {"x"}, key, "T", ""},
                                    defaults, scheduler, nullptr);
        UpdateSettingsView view(controller);
        EXPECT_EQ(view.automatic()->isChecked(), !key.empty()) << key;
        EXPECT_EQ(view.automatic()->isEnabled(), !key.empty()) << key;
        EXPECT_TRUE(view.checkNow()->isEnabled()) << "Check now says why nothing is checked";
    }
}

}  // namespace
