#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class BackgroundRunner;
class QLabel;
class QPushButton;
class Scheduler;
class ToolRegistry;
class Workspace;

// The problem report's content: what the report holds, the diagnostics text,
// an optional note, and Copy, Cancel and Open mail. Nothing is sent by the
// program: the mail goes to the user's mail program, and the text to the
// clipboard as well, so that it survives whatever the desktop's handler does
// with the mail; the window stays open and says so.
// Whether the desktop has a mail program is asked on `background` when Open
// mail is pressed (the desktop's tools can take seconds on a busy machine);
// the answer comes back through `scheduler`, and the button waits meanwhile.
class ReportProblemView final : public QWidget {
public:
    ReportProblemView(QString text, std::optional<std::string> mailURL, Workspace& workspace, Scheduler& scheduler,
                      BackgroundRunner& background, std::function<void()> close);

    QString note() const;
    QPushButton* openMailButton() const { return openMail_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void copyText();
    void mailProgramAnswered(bool found);

    QString text_;
    std::optional<std::string> mailURL_;
    Workspace& workspace_;
    std::function<void()> close_;
    std::shared_ptr<ReportProblemView*> self_ = std::make_shared<ReportProblemView*>(this);
    QLabel* note_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* openMail_ = nullptr;
};

// Owns the report window: made on the first show, kept afterwards; every show
// builds the text and the view afresh, so no old note or text survives.
class ReportProblemWindowController {
public:
    // `confined`: the program runs inside a sandbox, as the report says.
    // `background`: the worker for the question to the desktop; none, a worker
    // of its own, which the program uses: on a shared worker a long job (a
    // move of New file's) would hold the button.
    ReportProblemWindowController(ToolRegistry& registry, Workspace& workspace, Scheduler& scheduler,
                                  BackgroundRunner* background, bool confined = false);
    ~ReportProblemWindowController();
    ReportProblemWindowController(const ReportProblemWindowController&) = delete;
    ReportProblemWindowController& operator=(const ReportProblemWindowController&) = delete;

    void show();
    QDialog* window() const { return window_; }
    ReportProblemView* view() const { return view_; }

private:
    ToolRegistry& registry_;
    Workspace& workspace_;
    Scheduler& scheduler_;
    std::unique_ptr<BackgroundRunner> ownWorker_;
    BackgroundRunner& background_;
    bool confined_;
    QPointer<QDialog> window_;
    QPointer<ReportProblemView> view_;
};
