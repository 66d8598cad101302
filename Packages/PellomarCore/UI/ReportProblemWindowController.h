#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class ToolRegistry;
class Workspace;

// The problem report's content: what the report holds, the diagnostics text,
// an optional note, and Copy, Cancel and Open mail. Nothing is sent by the
// program: the mail goes to the user's mail program, or the text to the clipboard.
class ReportProblemView final : public QWidget {
public:
    ReportProblemView(QString text, std::optional<std::string> mailURL, Workspace& workspace, std::function<void()> close);

    QString note() const;
    QPushButton* openMailButton() const { return openMail_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void copyText();

    QString text_;
    std::optional<std::string> mailURL_;
    Workspace& workspace_;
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
    ReportProblemWindowController(ToolRegistry& registry, Workspace& workspace, bool confined = false);
    ~ReportProblemWindowController();
    ReportProblemWindowController(const ReportProblemWindowController&) = delete;
    ReportProblemWindowController& operator=(const ReportProblemWindowController&) = delete;

    void show();
    QDialog* window() const { return window_; }
    ReportProblemView* view() const { return view_; }

private:
    ToolRegistry& registry_;
    Workspace& workspace_;
    bool confined_;
    QPointer<QDialog> window_;
    QPointer<ReportProblemView> view_;
};
