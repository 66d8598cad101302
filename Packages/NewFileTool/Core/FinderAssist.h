#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/FileClipboard.h"
#include "NewFileTool/Core/KeyPoster.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/ToolPermission.h"

// Drives the file manager with posted key presses for two options, both off
// until the user turns them on: direct rename (after a new file was shown
// selected, press the file manager's rename key so its name is open for
// editing) and paste via the file manager (put the cut files on the clipboard
// and press its paste key in the window the paste was asked in, so the file
// manager moves them and its own undo applies). Keeps an observable copy of
// whether the session lets this program post keys. Main thread only.
class FinderAssist {
public:
    static constexpr const char* directRenameKey = "newFile.directRename";
    static constexpr const char* pasteViaFinderKey = "newFile.pasteViaFinder";
    // The application identifier of the file manager that keys may go to.
    static constexpr const char* fileManagerID = FinderAutomation::fileManagerApplicationID;
    // Waiting for the file manager to come to the front: up to this many checks,
    // this far apart, then always the settle time before the press.
    static constexpr int frontChecks = 10;
    static constexpr Scheduler::Duration checkInterval{100};
    static constexpr Scheduler::Duration settleTime{250};

    // `keys` and `clipboard` may be none (no display): the process is then not trusted.
    FinderAssist(Defaults& standardDefaults, KeyPoster* keys, FileClipboard* clipboard, Scheduler& scheduler);
    ~FinderAssist();
    FinderAssist(const FinderAssist&) = delete;
    FinderAssist& operator=(const FinderAssist&) = delete;

    bool directRename() const { return directRename_; }
    void setDirectRename(bool on);
    bool pasteViaFinder() const { return pasteViaFinder_; }
    void setPasteViaFinder(bool on);
    bool isTrusted() const { return isTrusted_; }
    // Emitted when one of the three values changes.
    Signal<> changed;

    void refreshTrust();
    // There is no consent to ask for on Linux: the same check as refreshTrust.
    void requestPermission();

    // Presses the rename key in the file manager when direct rename is on and
    // the file manager is in front at the time of the press.
    void startRenameIfWanted();
    // Hands a paste to the file manager when `intoOpenWindow`, the option and
    // trust all hold: the clipboard then holds exactly `items` as cut, and
    // true is returned at once. `posted` follows on the main thread: true once
    // the paste key was really pressed, false when the press was skipped (the
    // file manager was not in front, trust was lost), in which case nothing was
    // pasted and the caller moves the items itself. False: nothing was done and
    // `posted` is never called.
    bool pasteViaFinderIfWanted(const std::vector<std::filesystem::path>& items, bool intoOpenWindow,
                                std::function<void(bool posted)> posted);

private:
    struct Press;
    using Allowed = std::function<bool(const std::optional<std::string>& frontID, bool trusted)>;
    void pressInFinder(KeyPoster::Key key, Allowed allowed, std::function<void(bool)> done);
    void check(Press& press);
    void finish(Press& press);
    bool trustCheck() const;
    void setTrusted(bool trusted);
    static Allowed fileManagerInFront();

    Defaults& defaults_;
    KeyPoster* keys_;
    FileClipboard* clipboard_;
    Scheduler& scheduler_;
    bool directRename_;
    bool pasteViaFinder_;
    bool isTrusted_ = false;
    std::vector<std::unique_ptr<Press>> presses_;
    Log log_{LogCategory::newFile};
};
