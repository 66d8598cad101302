#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/WelcomeAnimation.h"

class PellomarTool;
class QLabel;
class QVariantAnimation;
class Scheduler;

// The drawn pictures of the first-run window: tool tiles, the welcome page's
// animated row of them, the system tray with the program's icon and an arrow
// pointing at it, and the page dots. Each follows the motion preference it is
// given: with reduced motion nothing moves.
namespace OnboardingPictures {

// A tool's symbol on a teal rounded square; grey while the tool is not chosen.
class ToolTile final : public QWidget {
public:
    ToolTile(QString symbol, int size);
    void setInColour(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    bool inColour_ = true;
};

// The welcome page's row of tiles with its caption, driven by the welcome animation.
class WelcomeRow final : public QWidget {
public:
    WelcomeRow(const std::vector<PellomarTool*>& tools, Scheduler& scheduler, bool reduceMotion);

    // The highlighted tool's name and summary, placed by the page under the row.
    QWidget* caption() const { return caption_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // Tiles shrink (and move closer) so that every tool fits the window's width,
    // with room left for the highlighted tile's larger size.
    int tileSize() const;
    static int spacingFor(int size) { return size >= 64 ? 18 : 8; }
    void showCaption();
    // The tool's white symbol for tiles of `size`, made on first use and when the size changes.
    const QImage& symbolFor(std::size_t index, int size);

    struct Tool {
        QString symbolName;
        QString name;
        QString summary;
        QImage symbol;
    };
    std::vector<Tool> tools_;
    WelcomeAnimation animation_;
    QVariantAnimation* bounce_;
    int lastBounce_ = 0;
    QWidget* caption_;
    QLabel* name_;
    QLabel* summary_;
    Subscription subscription_;
};

// The right end of the system tray with the program's icon in it, its outline pulsing.
class MenuBarPicture final : public QWidget {
public:
    explicit MenuBarPicture(bool reduceMotion);

    static constexpr int iconSide = 15 + 12;
    // How far the program's icon's centre is from the right edge, for the arrow that points at it.
    int iconCentreFromRight() const;
    // The time as hours and minutes in the user's way of writing them.
    static QString clockText();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal pulse_ = 0;
};

// The arrow under the picture that points up at the program's icon.
class ArrowToIcon final : public QWidget {
public:
    explicit ArrowToIcon(const MenuBarPicture& picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const MenuBarPicture& picture_;
};

// The page indicator: one dot per page, the current one in teal.
class PageDots final : public QWidget {
public:
    PageDots(int count, int current);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_;
    int current_;
};

}  // namespace OnboardingPictures
