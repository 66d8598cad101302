#include "NewFileTool/Core/FinderAssist.h"

#include <algorithm>

struct FinderAssist::Press {
    KeyPoster::Key key;
    Allowed allowed;
    std::function<void(bool)> done;
    int checks = 0;
    bool finished = false;
    Scheduler::Timer timer;
};

FinderAssist::FinderAssist(Defaults& standardDefaults, KeyPoster* keys, FileClipboard* clipboard, Scheduler& scheduler)
    : defaults_(standardDefaults),
      keys_(keys),
      clipboard_(clipboard),
      scheduler_(scheduler),
      directRename_(standardDefaults.boolean(directRenameKey).value_or(false)),
      pasteViaFinder_(standardDefaults.boolean(pasteViaFinderKey).value_or(false)),
      isTrusted_(trustCheck()) {}

FinderAssist::~FinderAssist() = default;

void FinderAssist::setDirectRename(bool on) {
    defaults_.set(directRenameKey, on);
    if (on == directRename_) return;
    directRename_ = on;
    changed.emit();
}

void FinderAssist::setPasteViaFinder(bool on) {
    defaults_.set(pasteViaFinderKey, on);
    if (on == pasteViaFinder_) return;
    pasteViaFinder_ = on;
    changed.emit();
}

bool FinderAssist::trustCheck() const {
    return keys_ && keys_->isTrusted();
}

void FinderAssist::setTrusted(bool trusted) {
    if (trusted == isTrusted_) return;
    isTrusted_ = trusted;
    changed.emit();
}

void FinderAssist::refreshTrust() {
    setTrusted(trustCheck());
}

void FinderAssist::requestPermission() {
    refreshTrust();
}

FinderAssist::Allowed FinderAssist::fileManagerInFront() {
    return [](const std::optional<std::string>& frontID, bool trusted) { return trusted && frontID == fileManagerID; };
}

void FinderAssist::startRenameIfWanted() {
    refreshTrust();
    if (!directRename_ || !isTrusted_) return;
    pressInFinder(KeyPoster::Key::rename, fileManagerInFront(), {});
}

bool FinderAssist::pasteViaFinderIfWanted(const std::vector<std::filesystem::path>& items, bool intoOpenWindow,
                                          std::function<void(bool posted)> posted) {
    refreshTrust();
    if (!(intoOpenWindow && pasteViaFinder_ && isTrusted_) || !clipboard_) return false;
    clipboard_->putCut(items);
    pressInFinder(KeyPoster::Key::pasteCut, fileManagerInFront(), std::move(posted));
    return true;
}

void FinderAssist::pressInFinder(KeyPoster::Key key, Allowed allowed, std::function<void(bool)> done) {
    // Presses that have ended are dropped here, never from inside their own timer.
    presses_.erase(std::remove_if(presses_.begin(), presses_.end(), [](const auto& p) { return p->finished; }), presses_.end());
    auto press = std::make_unique<Press>();
    press->key = key;
    press->allowed = std::move(allowed);
    press->done = std::move(done);
    Press& ref = *press;
    presses_.push_back(std::move(press));
    // The work starts on the main loop, never inside the caller.
    ref.timer = scheduler_.after(Scheduler::Duration{0}, [this, &ref] { check(ref); });
}

void FinderAssist::check(Press& press) {
    // Up to frontChecks checks for the file manager in front, checkInterval
    // apart; after the last wait it goes on without checking again.
    if (press.checks < frontChecks) {
        ++press.checks;
        if (!(keys_ && keys_->frontApplicationID() == fileManagerID)) {
            press.timer = scheduler_.after(checkInterval, [this, &press] { check(press); });
            return;
        }
    }
    press.timer = scheduler_.after(settleTime, [this, &press] { finish(press); });
}

void FinderAssist::finish(Press& press) {
    const bool trusted = trustCheck();
    const auto frontID = keys_ ? keys_->frontApplicationID() : std::nullopt;
    bool posted = false;
    if (frontID && press.allowed(frontID, trusted)) {
        posted = keys_->post(press.key);
    } else {
        log_.info("Finder key skipped: Finder not in front");
    }
    press.finished = true;
    if (auto done = std::move(press.done)) done(posted);
}
