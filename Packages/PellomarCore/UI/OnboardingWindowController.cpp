/*
 * Builds and runs the first-run window. OnboardingView wraps a pager over Onboarding. On each
 * pager change it throws away the shown page and builds the one for the pager's kind: welcome,
 * choose, a tool's setup step, or done. It also rebuilds the page dots on pager changes and on
 * choice changes. Back moves the pager back; the primary button moves it forward and calls the
 * close callback when next() reports true. OnboardingWindowController shows one dialog that holds
 * the view. OnboardingDialog routes every way of closing into a single windowWillClose call, which
 * applies the choice if needed, completes onboarding and frees the dialog.
 */
#include "PellomarCore/UI/OnboardingWindowController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/MotionPreference.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/OnboardingPictures.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

using namespace OnboardingPictures;
using namespace ToolViews;
using namespace WindowKit;

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// One tool on the choose page: a whole-row button that chooses or unchooses it.
class ChooseRow final : public QAbstractButton {
public:
    // The row keeps a reference to Onboarding, so Onboarding must outlive the row.
    ChooseRow(PellomarTool& tool, Onboarding& onboarding) : id_(tool.id()), onboarding_(onboarding) {
        // The tool's id in the object name gives each row its own name.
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
        // A click flips the tool's chosen state in Onboarding and ignores the button's own toggle.
        // Onboarding's change signal then calls showState, which brings the checked state, the
        // tile and the mark back in line with the stored choice.
        connect(this, &QAbstractButton::clicked, this, [this] { onboarding_.setChosen(!onboarding_.isChosen(id_), id_); });
        subscription_ = onboarding_.changed.connect([this] { showState(); });
        showState();
    }

    // The row's height follows its layout's content, and the Fixed vertical policy keeps that
    // height.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = isChecked() ? BrandColors::teal() : secondaryColour(palette());
        // A chosen row gets a teal border at 60% opacity; other rows get a grey border at 25%.
        border.setAlphaF(isChecked() ? 0.6f : 0.25f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel pen on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    void showState() {
        const bool chosen = onboarding_.isChosen(id_);
        setChecked(chosen);
        tile_->setInColour(chosen);
        mark_->setPixmap(Symbols::pixmap(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                         QSize(22, 22), chosen ? BrandColors::teal() : secondaryColour(palette()),
                                         devicePixelRatioF()));
        update();
    }

    std::string id_;
    Onboarding& onboarding_;
    ToolTile* tile_;
    QLabel* mark_;
    Subscription subscription_;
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
    // Back must not become the default button when it gets focus, so Enter keeps going to the
    // primary button.
    back_->setAutoDefault(false);
    back_->setMinimumHeight(30);
    back_->setMinimumWidth(90);
    primary_ = new QPushButton;
    primary_->setObjectName(QStringLiteral("primary"));
    primary_->setDefault(true);
    primary_->setMinimumHeight(30);
    primary_->setMinimumWidth(110);
    QPalette accent = primary_->palette();
    // A deeper teal than the brand's, which white text reads on at over 5:1 (2.5:1 on the brand's own).
    accent.setColor(QPalette::Button, BrandColors::teal().darker(155));
    accent.setColor(QPalette::ButtonText, Qt::white);
    primary_->setPalette(accent);
    bar->addWidget(back_);
    bar->addStretch(1);
    // showDots finds this holder by its object name.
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
        // The window closes only when next() reports true and a close callback was given.
        if (pager_.next() && close_) close_();
    });
    // A pager change rebuilds the whole page. A choice change rebuilds only the dots, from the
    // pager's count and current page.
    pagerChanged_ = pager_.changed.connect([this] { showPage(); });
    choiceChanged_ = onboarding_.changed.connect([this] { showDots(); });
    showPage();
}

QString OnboardingView::dotsText() const {
    return dots_ ? dots_->accessibleName() : QString();
}

void OnboardingView::showPage() {
    if (page_) {
        pageHolder_->removeWidget(page_);
        // The old page is hidden at once so it never shows beside the new one; it is deleted on a
        // later turn of the event loop.
        page_->hide();
        page_->deleteLater();
    }
    switch (pager_.kind()) {
        case OnboardingPager::Kind::welcome:
            page_ = makeWelcomePage();
            break;
        case OnboardingPager::Kind::choose:
            page_ = makeChoosePage();
            break;
        case OnboardingPager::Kind::step:
            // A step page needs the pager to supply a tool, because the pointer is dereferenced
            // without a check.
            page_ = makeStepPage(*pager_.stepTool());
            break;
        case OnboardingPager::Kind::done:
            page_ = makeDonePage();
            break;
    }
    pageHolder_->addWidget(page_);
    back_->setVisible(pager_.hasBack());
    primary_->setText(uiText(localized(pager_.primaryTitle())));
    showDots();
    // Focus goes to the primary button, so Enter or Space moves on from any page.
    primary_->setFocus();
}

void OnboardingView::showDots() {
    auto* holder = findChild<QWidget*>(QStringLiteral("dotsHolder"));
    // Deleting a null pointer does nothing, so the first call simply creates the dots.
    delete dots_;
    dots_ = new PageDots(pager_.count(), pager_.page());
    holder->layout()->addWidget(dots_);
}

QWidget* OnboardingView::makeWelcomePage() {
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
    // The row shows every tool in the registry, not only the chosen ones.
    auto* row = new WelcomeRow(onboarding_.registry().tools(), scheduler_, reduceMotion_);
    column->addWidget(row);
    column->addWidget(row->caption());
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeChoosePage() {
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
    // The right margin of 6 keeps the rows clear of the vertical scroll bar.
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(10);
    for (PellomarTool* tool : onboarding_.registry().tools()) rows->addWidget(new ChooseRow(*tool, onboarding_));
    rows->addStretch(1);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // The list takes the area's width, so rows wrap instead of scrolling sideways.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(list);
    column->addWidget(area, 1);
    auto* login = new QCheckBox(uiText(localized("Start at login")));
    login->setObjectName(QStringLiteral("startAtLogin"));
    // The box starts from the choice stored in Onboarding, so it keeps its state when the page is
    // rebuilt.
    login->setChecked(onboarding_.startAtLogin());
    // Only the choice changes here; the login item follows when the choice is applied.
    connect(login, &QCheckBox::toggled, this, [this](bool on) { onboarding_.setStartAtLogin(on); });
    column->addSpacing(6);
    column->addWidget(login);
    return page;
}

QWidget* OnboardingView::makeStepPage(PellomarTool& tool) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("StepPage:") + qs(tool.id()));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(new ToolTile(qs(tool.symbolName()), 44));
    // The tool's name fills the %@ placeholder.
    auto* title = plainLabel(filled(uiText(localized("Set up %@")), {qs(tool.name())}), TextStyle::title, true);
    title->setObjectName(QStringLiteral("stepTitle"));
    heading->addWidget(title, 1);
    column->addLayout(heading);
    // A tool without a setup view gets a page with only the heading.
    if (QWidget* step = adoptView(tool.makeOnboardingStep())) column->addWidget(step);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeDonePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DonePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* picture = new MenuBarPicture(reduceMotion_);
    column->addWidget(picture);
    // The arrow keeps a reference to the picture and asks it for the icon's offset at each paint;
    // both sit on the same page.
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

    // done covers accept and reject, and closeEvent covers the window's close button and close(),
    // so every route calls notify first.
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
        // The window system takes over the drag; the base handler still gets the press.
        if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
        QDialog::mousePressEvent(event);
    }

private:
    void notify() {
        // std::exchange empties the callback before calling it, so it runs at most once however
        // many close paths fire.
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
    // The view is found as a child of the dialog; there is none while no window exists.
    return window_ ? window_->findChild<OnboardingView*>() : nullptr;
}

void OnboardingWindowController::showIfNeeded(const std::vector<std::string>& arguments) {
    // Arguments can ask for onboarding to be shown again, which is why they are checked before
    // isNeeded.
    onboarding_.showAgainIfAsked(arguments);
    // Does nothing when onboarding is not needed or a window is already open, so at most one
    // window exists.
    if (!onboarding_.isNeeded() || window_) return;
    auto* dialog = new OnboardingDialog([this] { windowWillClose(); });
    dialog->setObjectName(QStringLiteral("OnboardingWindow"));
    dialog->setWindowTitle(uiText(localized("Welcome to Pellomar Kit")));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The close callback goes through a QPointer, so it does nothing once the dialog is gone.
    QPointer<QDialog> guard = dialog;
    layout->addWidget(new OnboardingView(onboarding_, scheduler_, motion_.reduceMotion(), [guard] {
        if (guard) guard->close();
    }));
    // Opens the window at 560 by 540.
    placeOnScreen(*dialog, QSize(560, 540), {}, true);
    window_ = dialog;
    bringToFront(*dialog);
}

void OnboardingWindowController::windowWillClose() {
    // A window closed early, for example with its close button, still applies the choice and the
    // login item once.
    if (!onboarding_.choiceApplied()) onboarding_.applyChoiceAndLoginItem();
    onboarding_.complete();
    // Released once it has closed; it is not shown again in this process.
    if (window_) window_->deleteLater();
    window_ = nullptr;
}
