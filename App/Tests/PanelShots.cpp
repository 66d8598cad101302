// Saves pictures of the panel and of every tool's page in the main window, as
// the program makes them over its real tools, in English, Dutch and French:
// panel-<tab>[-<language>].png and main-<tool>[-<language>].png in the folder
// given. Fails when a picture is blank, when a text in the panel does not fit
// its room, or when a status line is cut inside a word.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>

#include "App/AppDelegate.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/WindowKit.h"
#include "ViewShots.h"

namespace {

// Every text of the panel that does not fit the room its widget has: a label
// that neither wraps nor fits, a wrapped label too short for its lines, or a
// status line whose shown form holds a word that is not a whole word of its
// text (a word cut in two).
QStringList unfit(QWidget& panel) {
    QStringList out;
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&panel) || label->text().isEmpty()) continue;
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            if (label->heightForWidth(room.width()) > label->height() + 1) out << QStringLiteral("too short: ") + label->text();
        } else if (label->fontMetrics().horizontalAdvance(label->text()) > room.width() + 1) {
            out << QStringLiteral("too narrow: ") + label->text();
        }
    }
    for (QTabBar* bar : panel.findChildren<QTabBar*>()) {
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            if (tab.left() < 0 || tab.right() >= bar->width() + 1 ||
                bar->fontMetrics().horizontalAdvance(bar->tabText(i)) > tab.width())
                out << QStringLiteral("tab out of view: ") + bar->tabText(i);
        }
    }
    for (StatusLabel* status : panel.findChildren<StatusLabel*>()) {
        if (!status->isVisibleTo(&panel)) continue;
        // A status may show its brief form where the whole text does not fit.
        const QStringList words = (status->plainText() + u' ' + status->briefText()).split(u' ', Qt::SkipEmptyParts);
        for (const QString& word : status->shownText().split(u' ', Qt::SkipEmptyParts)) {
            if (word != QString(QChar(0x2026)) && !words.contains(word))
                out << QStringLiteral("cut word \"%1\" in %2").arg(word, status->plainText());
        }
    }
    return out;
}

// Every text of a window that its room cuts: a button narrower than its text,
// or a label or button reaching past the window's right edge (a page wider
// than its pane is cut there, not scrolled).
QStringList outOfTheWindow(QWidget& window) {
    QStringList out;
    const auto pastTheEdge = [&window](QWidget& widget) {
        return widget.mapTo(&window, QPoint(widget.width(), 0)).x() > window.width();
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty()) continue;
        if (button->width() < button->sizeHint().width()) out << QStringLiteral("button too narrow: ") + button->text();
        if (pastTheEdge(*button)) out << QStringLiteral("button past the window's edge: ") + button->text();
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        if (pastTheEdge(*label)) out << QStringLiteral("text past the window's edge: ") + label->text();
    }
    for (WindowKit::Tile* tile : window.findChildren<WindowKit::Tile*>()) {
        if (tile->isVisibleTo(&window) && tile->widestWord(tile->font()) > WindowKit::Tile::titleWidth)
            out << QStringLiteral("word wider than its tile: ") + tile->text();
    }
    return out;
}

bool shootLanguage(const QDir& folder, const char* language) {
    Localization::setLanguage(language);
    const QString suffix = *language ? QStringLiteral("-") + QString::fromLatin1(language) : QString();
    bool ok = true;
    TestServices test;
    ToolRegistry registry(AppDelegate::tools(test.services, {}), test.services.sharedDefaults);
    registry.startEnabled();

    HomePanelView panel(registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
    // Sized as the panel's window sizes it: its width, and the height its
    // layout takes at that width (wrapped names and status lines included).
    const auto fitting = [&panel] {
        panel.layout()->activate();
        return QSize(panel.width(), panel.layout()->totalHeightForWidth(panel.width()));
    };
    panel.show();
    QApplication::processEvents();
    const int tabs = panel.picker() ? panel.picker()->count() : 1;
    for (int tab = 0; tab < tabs; ++tab) {
        if (panel.picker()) panel.picker()->setCurrentIndex(tab);
        QApplication::processEvents();
        const std::string name = "panel-" + std::to_string(tab + 1) + suffix.toStdString() + ".png";
        ok &= ViewShots::save(panel, folder, name.c_str(), fitting());
        for (const QString& problem : unfit(panel)) {
            std::printf("%s: %s\n", name.c_str(), qPrintable(problem));
            ok = false;
        }
    }
    panel.hide();

    MainWindowController main(registry, MainActions{[] {}, [] {}, [] {}, [] {}}, test.services.notifications);
    for (PellomarTool* tool : registry.tools()) {
        main.show(tool->id());
        QApplication::processEvents();
        const std::string name = "main-" + tool->id() + suffix.toStdString() + ".png";
        ok &= ViewShots::save(*main.window(), folder, name.c_str(), main.window()->size());
        for (const QString& problem : outOfTheWindow(*main.window())) {
            std::printf("%s: %s\n", name.c_str(), qPrintable(problem));
            ok = false;
        }
    }
    registry.stopAll();
    Localization::setLanguage("");
    return ok;
}

}  // namespace

// Offscreen, the screen is made 1280x800 like the desktop lane's, before Qt starts.
int main(int argc, char** argv) {
    QTemporaryDir config;
    ViewShots::useDesktopSizedScreen(config);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    const auto shots = ViewShots::folderFromArguments(argc, argv, "panel-shots");
    if (!shots) return 2;
    bool ok = true;
    for (const char* language : {"", "nl", "fr"}) ok &= shootLanguage(*shots, language);
    return ok ? 0 : 1;
}
