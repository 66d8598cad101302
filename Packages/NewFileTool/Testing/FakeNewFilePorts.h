#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NewFileTool/Core/FileClipboard.h"
#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/FolderBookmarks.h"
#include "NewFileTool/Core/KeyPoster.h"
#include "NewFileTool/Core/NewFileAlerts.h"
#include "NewFileTool/Core/TerminalLauncher.h"

// Fakes of the New file tool's ports: each records what it was asked and
// answers what the test set.

class FakeKeyPoster final : public KeyPoster {
public:
    bool trusted = true;
    std::optional<std::string> front;
    bool postSucceeds = true;
    std::vector<Key> posted;
    bool isTrusted() const override { return trusted; }
    std::optional<std::string> frontApplicationID() const override { return front; }
    bool post(Key key) override {
        if (!postSucceeds) return false;
        posted.push_back(key);
        return true;
    }
};

class FakeFileClipboard final : public FileClipboard {
public:
    std::optional<std::vector<std::filesystem::path>> cut;
    void putCut(const std::vector<std::filesystem::path>& items) override { cut = items; }
};

class FakeFileManager final : public FileManager {
public:
    std::vector<std::vector<std::filesystem::path>> shown;
    std::deque<std::function<void(FrontWindowAnswer)>> questions;
    void showItems(const std::vector<std::filesystem::path>& items) override { shown.push_back(items); }
    void frontWindowFolder(std::function<void(FrontWindowAnswer)> answer) override { questions.push_back(std::move(answer)); }
    // Answers the oldest open question.
    void answer(FrontWindowAnswer a) {
        auto next = std::move(questions.front());
        questions.pop_front();
        next(std::move(a));
    }
};

class FakeTerminalLauncher final : public TerminalLauncher {
public:
    bool available = true;
    bool opens = true;
    std::vector<std::filesystem::path> opened;
    bool isAvailable() const override { return available; }
    bool open(const std::filesystem::path& folder) override {
        if (!opens) return false;
        opened.push_back(folder);
        return true;
    }
};

// Bookmarks are the folder's path as bytes; the test says which folders are
// absent (their disk is not mounted), which data is broken and which is stale.
class FakeFolderBookmarks final : public FolderBookmarks {
public:
    std::set<std::filesystem::path> absent;
    std::set<std::filesystem::path> stale;
    std::set<std::filesystem::path> refuseAccess;
    std::set<std::filesystem::path> started;
    int creations = 0;
    static Data dataFor(const std::filesystem::path& folder) {
        const std::string text = folder.string();
        return Data(text.begin(), text.end());
    }
    std::optional<Data> create(const std::filesystem::path& folder) override {
        ++creations;
        return dataFor(folder);
    }
    Resolution resolve(const Data& bookmark) override {
        const std::filesystem::path folder(std::string(bookmark.begin(), bookmark.end()));
        if (!folder.is_absolute()) return {std::nullopt, Failure::invalid};
        if (absent.count(folder)) return {std::nullopt, Failure::unavailable};
        return {Resolved{folder, stale.count(folder) > 0}, Failure::invalid};
    }
    bool startAccess(const std::filesystem::path& folder) override {
        if (refuseAccess.count(folder)) return false;
        started.insert(folder);
        return true;
    }
    void stopAccess(const std::filesystem::path& folder) override { started.erase(folder); }
};

// Records every alert; answers with the queued button indexes, then 0.
class FakeNewFileAlerts final : public NewFileAlerts {
public:
    std::vector<Alert> shown;
    std::deque<int> answers;
    std::function<void()> whileShown;  // runs while an alert is up (a nested event loop's work)
    int run(const Alert& alert) override {
        shown.push_back(alert);
        if (whileShown) whileShown();
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};
