#include "PellomarCore/UI/AlertTitle.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

namespace AlertTitle {
namespace {
// The window managers' own title fonts run to about 11 points (Sans Bold 9 in
// Xfce, 10 in MATE, 11 in GNOME's).
constexpr qreal leastPoints = 11;
}  // namespace

QFont titleBarFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    if (font.pointSizeF() < leastPoints) font.setPointSizeF(leastPoints);
    return font;
}

QString shownTitle(const QMessageBox& box) {
    return box.windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : box.windowTitle();
}

int neededWidth(const QString& title) {
    return QFontMetrics(titleBarFont()).horizontalAdvance(title) + frameRoom;
}

void fit(QMessageBox& box) {
    // A message box fixes its own size from its layout each time it is shown
    // and ignores a minimum width, so the room is a spacer across its grid.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() - 40 : 1000;
    const int width = std::min(neededWidth(shownTitle(box)), most);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
}  // namespace AlertTitle
