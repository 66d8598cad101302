#pragma once
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/UI/Views.h"

// Pictures of views for a person to look at, saved by the modules' shot
// programs (which the ui lane runs).
namespace ViewShots {
// Saves the widget, at least 420 points wide, as `name` in `folder`; false when
// the picture is blank (one colour shows nothing: no text, no control) or
// cannot be written.
inline bool save(QWidget& widget, const QDir& folder, const char* name, QSize least = QSize(420, 0)) {
    widget.resize(widget.sizeHint().expandedTo(least));
    widget.show();
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    const QImage image = widget.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; ++y) {
        for (int x = 0; x < image.width() && colours.size() < 3; ++x) colours.insert(image.pixel(x, y));
    }
    const bool saved = colours.size() >= 3 && image.save(path);
    std::printf("%s %s\n", saved ? "saved" : "blank or not saved:", qPrintable(path));
    return saved;
}

// A tool's status line beside its quick control, as a panel row holds them.
inline std::unique_ptr<QWidget> panelRow(PellomarTool& tool) {
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(widget.get());
    layout->addWidget(adoptView(tool.makeStatus()), 1);
    layout->addWidget(adoptView(tool.makeControl()));
    return widget;
}

// Offscreen, makes the screen 1280x800 at 96 dpi, like the desktop lane's;
// called before Qt starts, with a folder that outlives the application.
inline void useDesktopSizedScreen(const QTemporaryDir& config) {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen")) return;
    QFile file(config.filePath(QStringLiteral("screen.json")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(R"({"screens": [{"name": "shots", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toLocal8Bit());
}

// Runs `shoot` with the texts in English into `folder`, then in Dutch and in
// French into its subfolders nl/ and fr/; true when every run succeeded.
inline bool inEachLanguage(const QDir& folder, const std::function<bool(const QDir&)>& shoot) {
    bool ok = true;
    for (const char* language : {"", "nl", "fr"}) {
        Localization::setLanguage(language);
        QDir into(folder);
        if (*language) {
            into.mkpath(QString::fromLatin1(language));
            into.cd(QString::fromLatin1(language));
        }
        ok &= shoot(into);
    }
    Localization::setLanguage("");
    return ok;
}

// The folder named by the shot program's one argument, made when missing;
// none (after a usage line) without it.
inline std::optional<QDir> folderFromArguments(int argc, char** argv, const char* program) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", program);
        return std::nullopt;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    return folder;
}
}  // namespace ViewShots
