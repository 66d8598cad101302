/*
 * Reports the file-manager module as enabled when its file sits in any extension folder. To "show"
 * the settings, it opens the program's own module folder as a local URL.
 */
#include "NewFileTool/Linux/NautilusExtensionSettings.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QUrl>

#ifndef PELLOMAR_NAUTILUS_EXTENSION_DIR
// Used only when the build does not define the folder.
#define PELLOMAR_NAUTILUS_EXTENSION_DIR "/usr/lib/x86_64-linux-gnu/nautilus/extensions-4"
#endif

NautilusExtensionSettings::NautilusExtensionSettings(std::vector<std::filesystem::path> extensionFolders,
                                                     std::filesystem::path bundledModuleFolder)
    : extensionFolders_(std::move(extensionFolders)), bundledModuleFolder_(std::move(bundledModuleFolder)) {}

std::vector<std::filesystem::path> NautilusExtensionSettings::defaultFolders() {
    return {PELLOMAR_NAUTILUS_EXTENSION_DIR};
}

bool NautilusExtensionSettings::isExtensionEnabled() const {
    for (const auto& folder : extensionFolders_) {
        struct stat st {};
        // stat follows links, so a link to a regular file counts and a dangling link does not. The
        // first hit ends the search.
        if (::stat((folder / moduleFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
}

void NautilusExtensionSettings::showExtensionManagementInterface() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(bundledModuleFolder_.string())));
}
