#pragma once
#include <QDBusConnection>
#include <QObject>

#include "NewFileTool/Core/FileManager.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Linux/ReconnectingBus.h"

// The desktop's file manager over org.freedesktop.FileManager1 on the session bus.
//
// showItems calls ShowItems(as uris, s startup id) without waiting; a file
// manager that is not running is started by D-Bus activation.
//
// frontWindowFolder works on the background runner with an X connection of its own:
// the topmost window in _NET_CLIENT_LIST_STACKING whose application is
// Nautilus; its _GTK_WINDOW_OBJECT_PATH is looked up in the
// OpenWindowsWithLocations property of the same interface, whose owner must be
// the window's own bus name (_GTK_UNIQUE_BUS_NAME). A window with several tabs
// answers the tab whose name is the window's title. A location that is not a
// local file (recent:, trash:, search, network) is not a folder. Without an
// answer within answerTimeout the question fails; an answer that comes after
// the file manager object is gone is dropped.
class FreedesktopFileManager final : public QObject, public FileManager {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.FileManager1";
    static constexpr const char* path = "/org/freedesktop/FileManager1";
    static constexpr const char* fileManagerID = FinderAutomation::fileManagerApplicationID;
    static constexpr int answerTimeoutMs = 2000;

    // The session bus is taken at the first request.
    explicit FreedesktopFileManager(BackgroundRunner& background, ReconnectingBus connection = ReconnectingBus::session(),
                                    QObject* parent = nullptr);

    void showItems(const std::vector<std::filesystem::path>& items) override;
    void frontWindowFolder(std::function<void(FrontWindowAnswer)> answer) override;

    // The question itself, blocking; callable from any thread.
    static FrontWindowAnswer askFrontWindow(const QDBusConnection& connection, int timeoutMs);
    // The local path of a "file://" address, decoded byte for byte; none for anything else.
    static std::optional<std::string> localPath(const QString& uri);

private:
    BackgroundRunner& background_;
    ReconnectingBus connection_;
    Log log_{LogCategory::newFile};
};
