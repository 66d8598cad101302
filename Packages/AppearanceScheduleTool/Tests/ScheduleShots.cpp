// Saves pictures of the Appearance schedule's views in a folder, for a person
// to look at: status.png (the panel's status line and switch), main.png,
// settings.png, and problem.png (a failed change), and fails when one of them
// is blank. Runs on any Qt platform, offscreen included (the ui lane runs it).
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QWidget>
#include <cstdio>

#include "PellomarCore/UI/Views.h"
#include "ScheduleToolFixture.h"

namespace {

bool save(QWidget& widget, const QDir& folder, const char* name) {
    widget.resize(widget.sizeHint().expandedTo(QSize(420, 0)));
    widget.show();
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    const QImage image = widget.grab().toImage();
    // A picture of one colour shows nothing: the view drew no text and no switch.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; ++y) {
        for (int x = 0; x < image.width() && colours.size() < 3; ++x) colours.insert(image.pixel(x, y));
    }
    const bool saved = colours.size() >= 3 && image.save(path);
    std::printf("%s %s\n", saved ? "saved" : "blank or not saved:", qPrintable(path));
    return saved;
}

// The status line beside the switch, as a panel row holds them.
std::unique_ptr<QWidget> row(AppearanceScheduleTool& tool) {
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(widget.get());
    layout->addWidget(adoptView(tool.makeStatus()), 1);
    layout->addWidget(adoptView(tool.makeControl()));
    return widget;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: appearance-schedule-shots <folder>\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));

    ScheduleToolFixture on;
    on.make().start();
    on.tool->controller().setOn(true);
    on.settle();
    bool ok = true;
    ok &= save(*row(*on.tool), folder, "status.png");
    ok &= save(*adoptView(on.tool->makeMain()), folder, "main.png");
    ok &= save(*adoptView(on.tool->makeSettings()), folder, "settings.png");

    ScheduleToolFixture failing;
    failing.switcher.dark = true;
    failing.switcher.nextCode = -1;
    failing.make().start();
    failing.tool->controller().setOn(true);
    failing.settle();
    ok &= save(*row(*failing.tool), folder, "problem.png");
    return ok ? 0 : 1;
}
