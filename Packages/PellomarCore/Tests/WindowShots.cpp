// Pictures of every window at 1280x800 and of the tray panel, in English,
// Dutch and French, written for a person to look at, and a check that no text
// in them is cut off. PELLOMAR_SHOTS_DIR chooses where the pictures go
// (default: shots/windows in the working folder); the Dutch and French ones
// end in "-nl" and "-fr".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <clocale>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Testing/ManualBackgroundRunner.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "PellomarCore/UI/OnboardingWindowController.h"
#include "PellomarCore/UI/ReportProblemWindowController.h"
#include "PellomarCore/UI/SettingsWindowController.h"
#include "ViewShots.h"
#include "WindowTestTools.h"

namespace {

// Several rounds of event processing let layout and posted events finish before a window is
// grabbed or measured. The count of five is fixed; it does not wait until the queue is idle.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Every visible text that does not fit the room its widget has.
std::vector<std::string> clippedTexts(QWidget* root) {
    std::vector<std::string> out;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty()) continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        // A wrapped label is too short when the height it needs at its content width exceeds its
        // height. An unwrapped one is too narrow when its widest line exceeds the content width.
        // Each check allows one pixel of slack.
        if (label->wordWrap()) {
            if (label->heightForWidth(room.width()) > label->height() + 1)
                out.push_back("wrapped label too short: " + label->text().toStdString());
        } else {
            int width = 0;
            // Each line of a multi-line text is measured on its own, and only the widest line
            // counts.
            for (const QString& line : label->text().split(u'\n')) width = std::max(width, metrics.horizontalAdvance(line));
            if (width > room.width() + 1) out.push_back("label too narrow: " + label->text().toStdString());
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty()) continue;
        const QSize hint = button->sizeHint();
        // Push buttons and check boxes are judged on width alone. Any other button must fit its
        // size hint in both width and height.
        if (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)) {
            if (hint.width() > button->width() + 1) out.push_back("button too narrow: " + button->text().toStdString());
        } else if (hint.height() > button->height() + 1 || hint.width() > button->width() + 1) {
            out.push_back("button too small: " + button->text().toStdString());
        }
    }
    return out;
}

QString shotsDir() {
    // Defaults to shots/windows under the current folder. mkpath also makes any missing parent
    // folders and succeeds when the folder already exists.
    const QString dir = qEnvironmentVariable("PELLOMAR_SHOTS_DIR", QDir::currentPath() + QStringLiteral("/shots/windows"));
    QDir().mkpath(dir);
    return dir;
}

// The languages the pictures are taken in: English (no suffix), Dutch, French.
class WindowShots : public ::testing::TestWithParam<const char*> {
protected:
    // Each test runs in its parameter's language. TearDown restores the empty language so later
    // tests start from English.
    void SetUp() override { Localization::setLanguage(GetParam()); }
    void TearDown() override { Localization::setLanguage(""); }
};

// Saves the window's picture, in the test's language, and checks its texts.
void shoot(QWidget* window, const QString& name) {
    ASSERT_NE(window, nullptr);
    window->show();
    settle();
    // GetParam is static in gtest's parameter interface, so this helper can read the running
    // test's language. Empty English gives no suffix; the others add "-nl" or "-fr".
    const QString language = QString::fromLatin1(WindowShots::GetParam());
    const QString suffix = language.isEmpty() ? QString() : u'-' + language;
    const QString path = shotsDir() + u'/' + name + suffix + QStringLiteral(".png");
    // An ASSERT inside this void helper returns from shoot only, so the clipping check is skipped
    // when the picture cannot be saved.
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    const auto clipped = clippedTexts(window);
    // The message names only the first clipped text, followed by the total count.
    EXPECT_TRUE(clipped.empty()) << name.toStdString() << ": " << (clipped.empty() ? "" : clipped.front()) << " ("
                                 << clipped.size() << " in all)";
}

struct Scene {
    Scene() {
        // Seven tools are enabled, one with a filled indicator. Tools carry both active and
        // inactive permission uses, and keepAwake has settings, a summary and steps, so the
        // windows show every kind of content.
        tools.enableOnly({"newFile", "shelf", "keepAwake", "showDesktop", "windowSnap", "lockWhenAway", "finderKeys"});
        tools.fakes["keepAwake"]->setIndicator(MenuBarIndicator::filled);
        tools.fakes["windowSnap"]->uses = {PermissionUse{ToolPermission::accessibility, "Moving the front window", true}};
        tools.fakes["lockWhenAway"]->uses = {PermissionUse{ToolPermission::bluetooth, "Finding your phone nearby", false}};
        tools.fakes["finderKeys"]->uses = {
            PermissionUse{ToolPermission::accessibility, "Reading keys in the file manager", true}};
        tools.fakes["keepAwake"]->hasSettings = true;
        tools.fakes["keepAwake"]->summaryText = "Keeps your computer awake for as long as you choose.";
        tools.fakes["keepAwake"]->steps = {"Click the switch in the panel.",
                                           "Choose how long: for ever, a while, or until a time.",
                                           "Switch it off again, or let the time run out."};
    }
    WindowTools tools;
    NotificationCenter notifications;
    FakeLoginItem login;
    FakeWorkspace workspace;
};

TEST_P(WindowShots, MainWindow) {
    Scene scene;
    MainWindowController main(*scene.tools.registry, MainActions{[] {}, [] {}, [] {}, [] {}}, scene.notifications);
    main.show("");
    // The size is checked before any picture is taken, so a wrong size fails before a file is
    // written.
    ASSERT_EQ(main.window()->size(), QSize(1160, 720)) << "the whole window fits a 1280x800 screen";
    shoot(main.window(), "main-welcome");
    main.show("keepAwake");
    shoot(main.window(), "main-tool");
    main.show("help");
    shoot(main.window(), "main-help");
}

TEST_P(WindowShots, SettingsWindow) {
    Scene scene;
    SettingsWindowController settings(*scene.tools.registry, SettingsServices{scene.login, scene.workspace, nullptr, {}},
                                      scene.notifications);
    settings.show("general");
    shoot(settings.window(), "settings-general");
    settings.show("permissions");
    shoot(settings.window(), "settings-permissions");
}

TEST_P(WindowShots, Panel) {
    Scene scene;
    HomePanelView panel(*scene.tools.registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
    // The panel has no fixed size, so it is resized to its own size hint before the picture.
    panel.resize(panel.sizeHint());
    shoot(&panel, "panel");
}

TEST_P(WindowShots, ReportWindow) {
    Scene scene;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    ManualBackgroundRunner background;
    // Detail lines as long as the real tools give.
    scene.tools.fakes["newFile"]->detail = "extension working, options: type name, front window";
    scene.tools.fakes["windowSnap"]->detail = "switched on, may move windows, no shortcut taken by another program";
    scene.tools.fakes["lockWhenAway"]->detail = "on, bluetooth 5, armed, medium, 10 s";
    scene.tools.fakes["finderKeys"]->detail = "switched on, may read keys, watching keys";
    // The clock, scheduler and background runner are declared before the controller they are given
    // to, so they outlive it.
    ReportProblemWindowController report(*scene.tools.registry, scene.workspace, scheduler, &background);
    report.show();
    shoot(report.window(), "report");
}

TEST_P(WindowShots, OnboardingPages) {
    Scene scene;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    FixedMotion motion(false);
    Onboarding onboarding(*scene.tools.registry, scene.tools.store, scene.login);
    OnboardingWindowController controller(onboarding, scheduler, motion);
    controller.showIfNeeded({});
    ASSERT_NE(controller.view(), nullptr);
    controller.window()->show();
    settle();
    scheduler.advance(std::chrono::seconds(3));  // every tile in, the highlight moved on once
    shoot(controller.window(), "onboarding-1-welcome");
    const char* names[] = {"onboarding-2-choose", "onboarding-3-step", "onboarding-4-done"};
    for (const char* name : names) {
        // Each click on the primary button moves on one page, and that page is then shot; the
        // three clicks give pages two to four.
        controller.view()->primaryButton()->click();
        settle();
        shoot(controller.window(), name);
    }
}

// The empty English parameter is named "en", since a test name cannot be empty.
INSTANTIATE_TEST_SUITE_P(Languages, WindowShots, ::testing::Values("", "nl", "fr"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "en"); });

}  // namespace

// Offscreen, the screen is made 1280x800 like the desktop lane's, before Qt starts.
int main(int argc, char** argv) {
    // The temporary folder is declared first, so it outlives the application that uses the screen
    // setup written with it.
    QTemporaryDir config;
    ViewShots::useDesktopSizedScreen(config);
    QApplication app(argc, argv);
    // An empty locale name takes the locale from the environment, so C library formatting follows
    // LANG and the LC_ variables.
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
