/*
 * Builds the problem-report window and its content. ReportProblemWindowController::show gathers
 * the diagnostics text and an optional mail URL from Diagnostics, creates the dialog once, and on
 * every show replaces the ReportProblemView inside it. The view shows the text in a read-only box;
 * Copy and Open mail both end in copyText. Open mail first asks the Workspace, on the background
 * runner, whether a "mailto" handler exists, then comes back to mailProgramAnswered through the
 * scheduler. The view's self_ pointer lets that late answer see whether the view still exists.
 */
#include "PellomarCore/UI/ReportProblemWindowController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/Core/BackgroundJob.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/Diagnostics.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Workspace.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

using namespace ToolViews;
using namespace WindowKit;

namespace {
// The diagnostics text on a lightly filled rounded box.
class TextBox final : public QWidget {
public:
    // The 8-pixel margins leave a rim of the rounded fill from paintEvent visible around the edit.
    explicit TextBox(const QString& text) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* edit = new QPlainTextEdit;
        edit->setObjectName(QStringLiteral("diagnostics"));
        edit->setPlainText(text);
        edit->setReadOnly(true);
        edit->setFrameShape(QFrame::NoFrame);
        // Read by a person first: the window's own font, long lines wrapped at
        // the box's width, never scrolled sideways.
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setFont(ToolViews::font(TextStyle::callout));
        // A transparent Base and a viewport that does not fill itself let the parent's rounded
        // fill show through the edit.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        edit->viewport()->setAutoFillBackground(false);
        layout->addWidget(edit);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Qt paints the parent before its children, so this fill lies under the edit.
        fillRounded(painter, QRectF(rect()), palette(), 0.06f, 6);
    }
};
}  // namespace

ReportProblemView::ReportProblemView(QString text, std::optional<std::string> mailURL, Workspace& workspace, Scheduler& scheduler,
                                     BackgroundRunner& background, std::function<void()> close)
    : text_(std::move(text)), mailURL_(std::move(mailURL)), workspace_(workspace), close_(std::move(close)) {
    setObjectName(QStringLiteral("ReportProblemView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* intro =
        plainLabel(uiText(localized("This information goes into the mail, so we can help you faster. It holds no file names, "
                                    "folders or personal data.")),
                   TextStyle::body, true);
    column->addWidget(intro);
    column->addWidget(new TextBox(text_), 1);
    note_ = secondaryLabel(QString(), TextStyle::callout);
    note_->setObjectName(QStringLiteral("note"));
    note_->hide();
    column->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    copy_ = new QPushButton(uiText(localized("Copy")));
    // Copy and Cancel never become the default when focused, so Return in the dialog always
    // presses Open mail.
    copy_->setAutoDefault(false);
    cancel_ = new QPushButton(uiText(localized("Cancel")));
    cancel_->setAutoDefault(false);
    openMail_ = new QPushButton(uiText(localized("Open mail")));
    openMail_->setDefault(true);
    buttons->addWidget(copy_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(openMail_);
    column->addLayout(buttons);

    const QString address = QString::fromLatin1(Diagnostics::supportAddress);
    connect(copy_, &QPushButton::clicked, this, [this, address] {
        copyText();
        note_->setText(filled(uiText(localized("Copied. Paste it in a mail to %@.")), {address}));
        note_->show();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    // scheduler and background are captured by reference, so both must outlive the view.
    connect(openMail_, &QPushButton::clicked, this, [this, &scheduler, &background] {
        // With no mail URL the desktop is not asked; this is the no-mail-program path, which still
        // copies the text.
        if (!mailURL_) return mailProgramAnswered(false);
        // The button stays disabled until mailProgramAnswered runs, so a second press cannot start
        // a second question.
        openMail_->setEnabled(false);
        // show() may delete this view before the answer arrives; the weak copy then fails to lock
        // and the answer is dropped.
        std::weak_ptr<ReportProblemView*> weak = self_;
        const auto answer = [&scheduler, weak](bool found) {
            // The answer is posted to the scheduler rather than handled on the background runner,
            // so the widgets are only touched where the scheduler runs posted work.
            scheduler.post([weak, found] {
                if (auto self = weak.lock()) (*self)->mailProgramAnswered(found);
            });
        };
        // A desktop that cannot be asked counts as one without a mail program: the text is copied.
        background.run(reportingFailure([&workspace = workspace_, answer] { answer(workspace.hasHandler("mailto")); },
                                        [answer](const std::string&) { answer(false); }));
    });
}

// Re-enables the button, copies the text, and shows one of three notes: no mail program, mail
// program opening, or mail program failed to start.
void ReportProblemView::mailProgramAnswered(bool found) {
    openMail_->setEnabled(true);
    const QString address = QString::fromLatin1(Diagnostics::supportAddress);
    // The text goes on the clipboard before anything else: whatever the
    // desktop's handler then does (a chooser the user cancels, a program that
    // fails to start), the report is not lost.
    copyText();
    if (!found) {
        note_->setText(
            filled(uiText(localized("No mail app is set up. The text is copied; paste it in a mail to %@.")), {address}));
        note_->show();
        return;
    }
    // The window stays, with the text, until the user closes it: nothing tells
    // whether a mail program has taken the mail.
    if (workspace_.open(*mailURL_)) {
        note_->setText(filled(uiText(localized("Your mail program is opening with the report. The text is copied too: if no "
                                               "mail opens, paste it in a mail to %@.")),
                              {address}));
        // Only the label changes; the button still just calls close_.
        cancel_->setText(uiText(localized("Close")));
    } else {
        note_->setText(
            filled(uiText(localized("Your mail program could not be started. The text is copied; paste it in a mail to %@.")),
                   {address}));
    }
    note_->show();
}

// Empty until Copy or Open mail has shown the note.
QString ReportProblemView::note() const {
    return note_->isHidden() ? QString() : note_->text();
}

void ReportProblemView::copyText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text_);
}

// ownWorker_ is declared before background_, so with a null `background` the new WorkerThread
// already exists when background_ binds to it.
ReportProblemWindowController::ReportProblemWindowController(ToolRegistry& registry, Workspace& workspace, Scheduler& scheduler,
                                                             BackgroundRunner* background, bool confined)
    : registry_(registry),
      workspace_(workspace),
      scheduler_(scheduler),
      ownWorker_(background ? nullptr : std::make_unique<WorkerThread>()),
      background_(background ? *background : *ownWorker_),
      confined_(confined) {}

// Deleting the dialog also deletes the view, which the layout made its child; a QPointer that
// reads null makes this a no-op.
ReportProblemWindowController::~ReportProblemWindowController() {
    delete window_;
}

void ReportProblemWindowController::show() {
    // Rebuilt on every show, so the report reflects the registry at that moment.
    const QString text = QString::fromStdString(Diagnostics::text(registry_, confined_));
    const auto mail = Diagnostics::mailURL(text.toStdString(), AppInfo::version());
    if (!window_) {
        window_ = new QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        window_->setObjectName(QStringLiteral("ReportProblemWindow"));
        window_->setWindowTitle(uiText(localized("Report a problem")));
        window_->setModal(false);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        placeOnScreen(*window_, QSize(460, 340), {}, true);
    }
    // A new view every time: an old note or text never survives.
    if (view_) delete view_;
    // The callback holds a QPointer copy, so it hides nothing once the dialog is gone; closing
    // only hides, and the dialog is kept for the next show.
    QPointer<QDialog> window = window_;
    view_ = new ReportProblemView(text, mail, workspace_, scheduler_, background_, [window] {
        if (window) window->hide();
    });
    // Adding to the layout makes the view a child of the dialog.
    window_->layout()->addWidget(view_);
    bringToFront(*window_);
}
