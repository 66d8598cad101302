#include "PellomarCore/UI/OnboardingWindowController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/MotionPreference.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Core/WelcomeAnimation.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

using namespace WindowKit;

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A tool's symbol on a teal rounded square; grey when the tool is not chosen.
void paintToolTile(QPainter& painter, const QRectF& rect, const QString& symbol, bool inColour = true) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = inColour ? BrandColors::teal() : QColor(0x9a, 0x9a, 0x9a);
    QColor bottom = base;
    bottom.setAlphaF(0.75f);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, base);
    gradient.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    const qreal radius = rect.width() * 0.24;
    painter.drawRoundedRect(rect, radius, radius);
    const qreal side = rect.width() * 0.42;
    const QRectF symbolRect(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.drawImage(
        symbolRect, Symbols::image(symbol, QSize(qRound(side), qRound(side)), Qt::white, painter.device()->devicePixelRatioF()));
    painter.restore();
}

class ToolTile final : public QWidget {
public:
    ToolTile(QString symbol, int size) : symbol_(std::move(symbol)) { setFixedSize(size, size); }
    void setInColour(bool on) {
        inColour_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintToolTile(painter, QRectF(rect()), symbol_, inColour_);
    }

private:
    QString symbol_;
    bool inColour_ = true;
};

// The welcome page's row of tiles with its caption, driven by the welcome animation.
class WelcomeRow final : public QWidget {
public:
    WelcomeRow(std::vector<PellomarTool*> tools, Scheduler& scheduler, bool reduceMotion)
        : tools_(std::move(tools)), animation_(scheduler, tools_.size(), reduceMotion) {
        setObjectName(QStringLiteral("WelcomeRow"));
        setMinimumHeight(tileSize() + 24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        caption_ = new QWidget;
        auto* column = new QVBoxLayout(caption_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        name_ = plainLabel(QString(), TextStyle::headline);
        name_->setAlignment(Qt::AlignHCenter);
        summary_ = secondaryLabel(QString(), TextStyle::body);
        summary_->setAlignment(Qt::AlignHCenter);
        column->addWidget(name_);
        column->addWidget(summary_);
        column->addStretch(1);
        caption_->setMinimumHeight(60);
        // The highlighted tile bounces each time the animation asks for it.
        bounce_ = new QVariantAnimation(this);
        bounce_->setStartValue(0.0);
        bounce_->setEndValue(1.0);
        bounce_->setDuration(450);
        connect(bounce_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        subscription_ = animation_.changed.connect([this] {
            if (animation_.bounce() != lastBounce_) {
                lastBounce_ = animation_.bounce();
                if (!animation_.reduceMotion() && lastBounce_ > 0) bounce_->start();
            }
            update();
            showCaption();
        });
        showCaption();
    }

    QWidget* caption() const { return caption_; }

protected:
    void showEvent(QShowEvent*) override { animation_.start(); }
    void hideEvent(QHideEvent*) override { animation_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int n = static_cast<int>(tools_.size());
        if (n == 0) return;
        const int size = tileSize();
        const int spacing = spacingFor(size);
        const int total = n * size + (n - 1) * spacing;
        int x = (width() - total) / 2;
        for (int i = 0; i < n; ++i, x += size + spacing) {
            const auto index = static_cast<std::size_t>(i);
            const bool revealed = index < animation_.shown();
            if (!revealed) continue;
            const bool current = index == animation_.current();
            painter.save();
            painter.setOpacity(current ? 1.0 : 0.55);
            QRectF rect(x, 12, size, size);
            if (current && !animation_.reduceMotion()) {
                const qreal grow = size * 0.06;
                rect.adjust(-grow, -grow, grow, grow);
                // A short hop up and back while the bounce runs.
                if (bounce_->state() == QAbstractAnimation::Running)
                    rect.translate(0, -6 * std::sin(M_PI * bounce_->currentValue().toReal()));
            }
            if (current) {
                QColor glow = BrandColors::teal();
                glow.setAlphaF(0.3f);
                painter.setPen(Qt::NoPen);
                painter.setBrush(glow);
                painter.drawRoundedRect(rect.translated(0, 4).adjusted(-2, -2, 2, 2), size * 0.26, size * 0.26);
            }
            paintToolTile(painter, rect, qs(tools_[index]->symbolName()));
            painter.restore();
        }
    }

private:
    // Tiles shrink (and move closer) so that every tool fits the window's width,
    // with room left for the highlighted tile's larger size.
    int tileSize() const {
        const int n = std::max<int>(1, static_cast<int>(tools_.size()));
        const int available = std::max(200, width() > 0 ? width() : 504) - 8;
        if (n * 64 + (n - 1) * 18 <= available) return 64;
        return std::max(20, std::min(64, (available - 8 * (n - 1)) / n));
    }
    static int spacingFor(int size) { return size >= 64 ? 18 : 8; }
    void showCaption() {
        const auto index = animation_.current();
        if (index >= tools_.size()) {
            caption_->setVisible(false);
            return;
        }
        name_->setText(qs(tools_[index]->name()));
        summary_->setText(qs(tools_[index]->summary()));
    }

    std::vector<PellomarTool*> tools_;
    WelcomeAnimation animation_;
    QVariantAnimation* bounce_;
    int lastBounce_ = 0;
    QWidget* caption_;
    QLabel* name_;
    QLabel* summary_;
    Subscription subscription_;
};

// One tool on the choose page: a whole-row button that chooses or unchooses it.
class ChooseRow final : public QAbstractButton {
public:
    ChooseRow(PellomarTool& tool, Onboarding& onboarding) : id_(tool.id()), onboarding_(onboarding) {
        setObjectName(QStringLiteral("ChooseRow:") + qs(id_));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(qs(tool.name()) + QStringLiteral(", ") + qs(tool.summary()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(14);
        tile_ = new ToolTile(qs(tool.symbolName()), 40);
        row->addWidget(tile_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(qs(tool.name()), TextStyle::headline, true));
        texts->addWidget(secondaryLabel(qs(tool.summary()), TextStyle::callout));
        row->addLayout(texts, 1);
        row->addSpacing(8);
        mark_ = new QLabel;
        mark_->setFixedSize(22, 22);
        row->addWidget(mark_, 0, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] { onboarding_.setChosen(!onboarding_.isChosen(id_), id_); });
        subscription_ = onboarding_.changed.connect([this] { showState(); });
        showState();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = isChecked() ? BrandColors::teal() : Colors::secondary(palette());
        border.setAlphaF(isChecked() ? 0.6f : 0.25f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    void showState() {
        const bool chosen = onboarding_.isChosen(id_);
        setChecked(chosen);
        tile_->setInColour(chosen);
        mark_->setPixmap(Symbols::pixmap(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                         QSize(22, 22), chosen ? BrandColors::teal() : Colors::secondary(palette()),
                                         devicePixelRatioF()));
        update();
    }

    std::string id_;
    Onboarding& onboarding_;
    ToolTile* tile_;
    QLabel* mark_;
    Subscription subscription_;
};

// The right end of a menu bar with the program's icon in it, its outline pulsing.
class MenuBarPicture final : public QWidget {
public:
    explicit MenuBarPicture(bool reduceMotion) {
        setFixedHeight(34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!reduceMotion) {
            auto* pulse = new QVariantAnimation(this);
            pulse->setStartValue(0.0);
            pulse->setEndValue(1.0);
            pulse->setDuration(1200);
            pulse->setEasingCurve(QEasingCurve::OutCubic);
            pulse->setLoopCount(-1);
            connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                pulse_ = value.toReal();
                update();
            });
            pulse->start();
        }
    }

    static constexpr int iconSide = 15 + 12;
    // How far the program's icon's centre is from the right edge, for the arrow that points at it.
    int iconCentreFromRight() const {
        const QFontMetrics metrics(WindowKit::font(TextStyle::body, font()));
        return 14 + metrics.horizontalAdvance(clockText()) + 14 + iconSide / 2;
    }
    // The time as hours and minutes in the user's way of writing them.
    static QString clockText() {
        const QLocale locale = QLocale::system();
        QString format = locale.timeFormat(QLocale::ShortFormat);
        format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
        return locale.toString(QTime::currentTime(), format);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), palette(), 0.07f, 8);

        QFont small = WindowKit::font(TextStyle::body, this->font());
        painter.setFont(small);
        const QColor secondary = Colors::secondary(palette());
        const QString time = clockText();
        int x = width() - 14 - painter.fontMetrics().horizontalAdvance(time);
        painter.setPen(secondary);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, time);
        // The program's icon, then the system's symbols to its left.
        x -= 14 + iconSide;
        const QRectF disc(x, (height() - iconSide) / 2.0, iconSide, iconSide);
        QColor discFill = BrandColors::teal();
        discFill.setAlphaF(0.15f);
        painter.setBrush(discFill);
        painter.drawEllipse(disc);
        painter.drawImage(disc.adjusted(6, 6, -6, -6), Symbols::image(QStringLiteral("wrench.and.screwdriver"), QSize(15, 15),
                                                                      BrandColors::teal(), devicePixelRatioF()));
        const qreal scale = 1.0 + 0.6 * pulse_;
        QColor ring = BrandColors::teal();
        ring.setAlphaF(static_cast<float>(1.0 - pulse_));
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        const qreal r = iconSide / 2.0 * scale;
        painter.drawEllipse(disc.center(), r, r);
        for (const char* symbol : {"magnifyingglass", "battery.75percent", "wifi"}) {
            x -= 14 + 16;
            painter.drawImage(QRectF(x, (height() - 16) / 2.0, 16, 16),
                              Symbols::image(QString::fromLatin1(symbol), QSize(16, 16), secondary, devicePixelRatioF()));
        }
    }

private:
    qreal pulse_ = 0;
};

// The arrow under the picture that points up at the program's icon.
class ArrowToIcon final : public QWidget {
public:
    explicit ArrowToIcon(const MenuBarPicture& picture) : picture_(picture) {
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int centre = width() - picture_.iconCentreFromRight();
        painter.drawImage(QRectF(centre - 11, 2, 22, 22),
                          Symbols::image(QStringLiteral("arrow.up"), QSize(22, 22), BrandColors::teal(), devicePixelRatioF()));
    }

private:
    const MenuBarPicture& picture_;
};

// The page indicator: one dot per page, the current one in teal.
class PageDots final : public QWidget {
public:
    PageDots(int count, int current) : count_(count), current_(current) {
        setObjectName(QStringLiteral("PageDots"));
        setFixedSize(count * 7 + (count - 1) * 7, 12);
        setAccessibleName(filled(uiText(localized("Step %lld of %lld")), {QString::number(current + 1), QString::number(count)}));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count_; ++i) {
            QColor colour = Colors::secondary(palette());
            colour.setAlphaF(0.35f);
            painter.setBrush(i == current_ ? BrandColors::teal() : colour);
            painter.drawEllipse(QRectF(i * 14, 2.5, 7, 7));
        }
    }

private:
    int count_;
    int current_;
};
}  // namespace

OnboardingView::OnboardingView(Onboarding& onboarding, Scheduler& scheduler, bool reduceMotion, std::function<void()> close)
    : onboarding_(onboarding), scheduler_(scheduler), reduceMotion_(reduceMotion), close_(std::move(close)), pager_(onboarding) {
    setObjectName(QStringLiteral("OnboardingView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    pageHolder_ = new QVBoxLayout;
    column->addLayout(pageHolder_, 1);
    column->addSpacing(12);
    auto* bar = new QHBoxLayout;
    back_ = new QPushButton(uiText(localized("Back")));
    back_->setObjectName(QStringLiteral("back"));
    back_->setAutoDefault(false);
    back_->setMinimumHeight(30);
    back_->setMinimumWidth(90);
    primary_ = new QPushButton;
    primary_->setObjectName(QStringLiteral("primary"));
    primary_->setDefault(true);
    primary_->setMinimumHeight(30);
    primary_->setMinimumWidth(110);
    QPalette accent = primary_->palette();
    accent.setColor(QPalette::Button, BrandColors::teal());
    accent.setColor(QPalette::ButtonText, Qt::white);
    primary_->setPalette(accent);
    bar->addWidget(back_);
    bar->addStretch(1);
    auto* dotsHolder = new QWidget;
    dotsHolder->setObjectName(QStringLiteral("dotsHolder"));
    auto* dotsRow = new QHBoxLayout(dotsHolder);
    dotsRow->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(dotsHolder);
    bar->addStretch(1);
    bar->addWidget(primary_);
    column->addLayout(bar);

    connect(back_, &QPushButton::clicked, this, [this] { pager_.back(); });
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (pager_.next() && close_) close_();
    });
    pagerChanged_ = pager_.changed.connect([this] { showPage(); });
    showPage();
}

QString OnboardingView::dotsText() const {
    return dots_ ? dots_->accessibleName() : QString();
}

void OnboardingView::showPage() {
    if (page_) {
        pageHolder_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    switch (pager_.kind()) {
        case OnboardingPager::Kind::welcome:
            page_ = makeWelcome();
            break;
        case OnboardingPager::Kind::choose:
            page_ = makeChoose();
            break;
        case OnboardingPager::Kind::step:
            page_ = makeStep(*pager_.stepTool());
            break;
        case OnboardingPager::Kind::done:
            page_ = makeDone();
            break;
    }
    pageHolder_->addWidget(page_);
    back_->setVisible(pager_.hasBack());
    primary_->setText(uiText(localized(pager_.primaryTitle())));
    auto* holder = findChild<QWidget*>(QStringLiteral("dotsHolder"));
    delete dots_;
    dots_ = new PageDots(pager_.count(), pager_.page());
    holder->layout()->addWidget(dots_);
    primary_->setFocus();
}

QWidget* OnboardingView::makeWelcome() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("WelcomePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new IconBadge(QStringLiteral("wrench.and.screwdriver"), BrandColors::teal(), 104), 0, Qt::AlignHCenter);
    auto* title = plainLabel(uiText(localized("Welcome to Pellomar Kit")), TextStyle::largeTitle, true);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* subtitle = secondaryLabel(uiText(localized("The handy things from Windows, now on Linux.")), TextStyle::title3);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(18);
    auto* row = new WelcomeRow(onboarding_.registry().tools(), scheduler_, reduceMotion_);
    column->addWidget(row);
    column->addWidget(row->caption());
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeChoose() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ChoosePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(plainLabel(uiText(localized("Choose your tools")), TextStyle::title, true));
    auto* subtitle = secondaryLabel(uiText(localized("You can change this later in Settings.")), TextStyle::body);
    subtitle->setContentsMargins(0, 0, 0, 4);
    column->addWidget(subtitle);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(10);
    for (PellomarTool* tool : onboarding_.registry().tools()) rows->addWidget(new ChooseRow(*tool, onboarding_));
    rows->addStretch(1);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(list);
    column->addWidget(area, 1);
    auto* login = new QCheckBox(uiText(localized("Start at login")));
    login->setObjectName(QStringLiteral("startAtLogin"));
    login->setChecked(onboarding_.startAtLogin());
    // Only the choice changes here; the login item follows when the choice is applied.
    connect(login, &QCheckBox::toggled, this, [this](bool on) { onboarding_.setStartAtLogin(on); });
    column->addSpacing(6);
    column->addWidget(login);
    return page;
}

QWidget* OnboardingView::makeStep(PellomarTool& tool) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("StepPage:") + qs(tool.id()));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(new ToolTile(qs(tool.symbolName()), 44));
    auto* title = plainLabel(filled(uiText(localized("Set up %@")), {qs(tool.name())}), TextStyle::title, true);
    title->setObjectName(QStringLiteral("stepTitle"));
    heading->addWidget(title, 1);
    column->addLayout(heading);
    if (QWidget* step = adoptView(tool.makeOnboardingStep())) column->addWidget(step);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeDone() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DonePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* picture = new MenuBarPicture(reduceMotion_);
    column->addWidget(picture);
    column->addWidget(new ArrowToIcon(*picture));
    auto* title = plainLabel(uiText(localized("Pellomar Kit lives in your system tray")), TextStyle::title, true);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* text =
        secondaryLabel(uiText(localized("Click its icon in the system tray to open your tools. Settings and Report a problem "
                                        "are there too.")),
                       TextStyle::title3);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

namespace {
// A dialog whose closing, by any means, tells its owner first.
class OnboardingDialog final : public QDialog {
public:
    explicit OnboardingDialog(std::function<void()> willClose)
        : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
          willClose_(std::move(willClose)) {}

    void done(int result) override {
        notify();
        QDialog::done(result);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        notify();
        QDialog::closeEvent(event);
    }
    // The window moves when its background is dragged.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
        QDialog::mousePressEvent(event);
    }

private:
    void notify() {
        if (auto call = std::exchange(willClose_, nullptr)) call();
    }
    std::function<void()> willClose_;
};
}  // namespace

OnboardingWindowController::OnboardingWindowController(Onboarding& onboarding, Scheduler& scheduler, MotionPreference& motion)
    : onboarding_(onboarding), scheduler_(scheduler), motion_(motion) {}

OnboardingWindowController::~OnboardingWindowController() {
    delete window_;
}

OnboardingView* OnboardingWindowController::view() const {
    return window_ ? window_->findChild<OnboardingView*>() : nullptr;
}

void OnboardingWindowController::showIfNeeded(const std::vector<std::string>& arguments) {
    onboarding_.showAgainIfAsked(arguments);
    if (!onboarding_.isNeeded() || window_) return;
    auto* dialog = new OnboardingDialog([this] { windowWillClose(); });
    dialog->setObjectName(QStringLiteral("OnboardingWindow"));
    dialog->setWindowTitle(uiText(localized("Welcome to Pellomar Kit")));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard = dialog;
    layout->addWidget(new OnboardingView(onboarding_, scheduler_, motion_.reduceMotion(), [guard] {
        if (guard) guard->close();
    }));
    placeOnScreen(*dialog, QSize(560, 540), {}, true);
    window_ = dialog;
    bringToFront(*dialog);
}

void OnboardingWindowController::windowWillClose() {
    if (!onboarding_.choiceApplied()) onboarding_.applyChoiceAndLoginItem();
    onboarding_.complete();
    // Released once it has closed; it is not shown again in this process.
    if (window_) window_->deleteLater();
    window_ = nullptr;
}
