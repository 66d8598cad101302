/*
 * Shows a modal warning at quit when changes are still unsaved after a one-second wait, open until
 * the writer reports them written, the user presses its one button, or terminate rejects it.
 */
#include "App/UnsavedSettingsDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/KeptChangesWriter.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/UI/AlertTitle.h"

namespace {
// The dialog's window. Only its button gives the changes up: closing the
// window (its title bar's button, the window manager's close) and Escape
// leave it open, and the program waits on.
class WaitingBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Ignoring the close event keeps the box open; only the button or an accept or reject from
    // code ends exec.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override {
        // Escape matches Cancel and is swallowed; other keys keep the default handling.
        if (event->matches(QKeySequence::Cancel)) return;
        QMessageBox::keyPressEvent(event);
    }
};
}  // namespace

void UnsavedSettingsDialog::saveBeforeQuitting(KeptChangesWriter& writer, std::function<void()>& terminate) {
    // An empty result from finish means nothing is left, so no dialog is shown.
    if (writer.finish(std::chrono::seconds(1)).empty()) return;
    QString folder = QString::fromStdString(FileDefaults::pathForSuite(ProgramIdentity::bundleIdentifier).parent_path().string());
    // A folder under home is shown with ~, so /home/u/.config becomes ~/.config; the slash check
    // keeps /home/user from matching /home/u.
    if (const QString home = QDir::homePath(); folder.startsWith(home + QLatin1Char('/')))
        folder.replace(0, home.size(), QStringLiteral("~"));
    WaitingBox box(QMessageBox::Warning, QApplication::applicationName(), QString::fromStdString(title()), QMessageBox::NoButton);
    box.setInformativeText(QString::fromStdString(text(folder.toStdString())));
    box.setTextFormat(Qt::PlainText);
    box.addButton(QString::fromStdString(quitWithoutSaving()), QMessageBox::RejectRole);
    AlertTitle::fit(box);
    // Both callbacks capture the box on the stack, so they are reset once exec returns, before the
    // box is destroyed.
    writer.onWritten([&box] { box.accept(); });
    terminate = [&box] { box.reject(); };
    box.exec();
    terminate = [] {};
    writer.onWritten({});
}

std::string UnsavedSettingsDialog::title() {
    return CoreTexts::localized("Some settings are not saved yet");
}

std::string UnsavedSettingsDialog::text(const std::filesystem::path& folder) {
    std::string text = CoreTexts::localized(
        "Another program keeps the settings folder %1 locked. Pellomar Kit saves your latest changes as soon as the folder "
        "is free, and then quits. If you quit now, those changes are lost.");
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, folder.string());
    return text;
}

std::string UnsavedSettingsDialog::quitWithoutSaving() {
    return CoreTexts::localized("Quit Without Saving");
}
