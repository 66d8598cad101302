/*
 * Builds the extension's context menus and carries out the chosen entries. menuForItems and
 * menuForContainer each fill a Target and pass it to menu(), which returns nothing while the New
 * file tool is off in the shared defaults and otherwise stores the Target in the Menu as one
 * shared pointer for all its entries. perform dispatches an Action to one handler. Every handler
 * but copyPath goes through send, which hands a FinderRequest to the notifier and only then asks
 * the launcher to start the program. answerPing, hooked up in the constructor, answers the main
 * program's ping.
 */
#include "FinderExtension/Core/FinderSync.h"

#include <algorithm>

#include "FinderExtension/Core/MenuTexts.h"
#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Core/Utf8.h"

namespace {
// Whether every text is UTF-8, which the clipboard's plain text must be.
bool allUTF8(const std::vector<std::string>& texts) {
    // An empty list counts as valid, but copyPath returns before calling this with one.
    for (const auto& text : texts)
        if (!Utf8::isValid(text)) return false;
    return true;
}
}  // namespace

// pingListener_ is built from services_.notifier, which works because services_ is declared, and
// so initialized, before pingListener_.
FinderSync::FinderSync(Services services)
    : services_(std::move(services)), pingListener_(services_.notifier, RequestChannel::ping, [this] { answerPing(); }) {}

void FinderSync::answerPing() {
    // The time is written to the shared defaults before pong rings, so the value is already stored
    // when the pong goes out.
    const double now = FinderRequest::date(services_.clock.now()).count();
    services_.sharedDefaults.set(RequestChannel::lastSeenKey, DefaultsDate{now});
    RequestChannel::ring(RequestChannel::pong, services_.notifier);
}

std::optional<FinderSync::Menu> FinderSync::menuForItems(std::vector<SelectedItem> selection) const {
    Target target;
    // Only a lone directory becomes the folder: selecting just /a/b gives folder /a/b and items
    // [/a/b], while one file or several items leave folder empty, which leaves only Cut and Copy
    // path.
    if (selection.size() == 1 && selection.front().isDirectory) target.folder = selection.front().path;
    target.items.reserve(selection.size());
    // The selection is taken by value, so its paths are moved rather than copied.
    for (auto& item : selection) target.items.push_back(std::move(item.path));
    return menu(std::move(target));
}

std::optional<FinderSync::Menu> FinderSync::menuForContainer(std::optional<std::string> folder) const {
    Target target;
    target.folder = std::move(folder);
    // isOpenWindow travels on into the Paste request.
    target.isOpenWindow = true;
    return menu(std::move(target));
}

std::optional<FinderSync::Menu> FinderSync::menu(Target target) const {
    // With the tool off there is no menu at all, not even Copy path.
    if (!ToolRegistry::isEnabled(newFileToolID, services_.sharedDefaults)) return std::nullopt;

    Menu menu;
    const bool hasFolder = target.folder.has_value();
    const bool hasItems = !target.items.empty();
    if (hasFolder) {
        MenuItem newFile{NewFileMenu::title(), "doc.badge.plus", std::nullopt, 0, {}, {}};
        const auto& all = FileKind::all();
        // The file manager's menus have no separators: the kind groups follow
        // each other directly, in catalogue order.
        for (const auto& kind : services_.availableKinds()) {
            // The tag is the kind's index in the full catalogue, not in the available list, so
            // newFile can look it up again: a kind third in FileKind::all() but first among
            // available kinds gets tag 2.
            const auto found = std::find_if(all.begin(), all.end(), [&](const FileKind& k) { return k.id == kind.id; });
            // An available kind missing from the catalogue has no index and is left out.
            if (found == all.end()) continue;
            newFile.submenu.push_back(
                MenuItem{kind.displayName, {}, Action::newFile, static_cast<int>(found - all.begin()), kind.fileExtension, {}});
        }
        menu.items.push_back(std::move(newFile));
    }
    if (hasItems) menu.items.push_back({NewFileMenu::cut(), "scissors", Action::cut, 0, {}, {}});
    // Paste needs both a folder to paste into and a non-empty cut list in the shared defaults.
    if (hasFolder && CutList{services_.sharedDefaults}.hasItems()) {
        menu.items.push_back({NewFileMenu::paste(), "doc.on.clipboard", Action::paste, 0, {}, {}});
        menu.items.push_back({NewFileMenu::pasteMerging(), "arrow.triangle.merge", Action::pasteMerging, 0, {}, {}});
    }
    if (hasFolder || hasItems) menu.items.push_back({NewFileMenu::copyPath(), "link", Action::copyPath, 0, {}, {}});
    if (hasFolder) menu.items.push_back({NewFileMenu::openTerminal(), "terminal", Action::openTerminal, 0, {}, {}});
    // Reached with no entries only when there is neither folder nor items, such as a background
    // the file manager cannot name as a local folder.
    if (menu.items.empty()) return std::nullopt;
    // Only top-level titles are wrapped; the kind entries inside New file keep their plain display
    // names.
    for (auto& item : menu.items) item.title = MenuTexts::entryTitle(item.title);
    // All entries share this one immutable target, so an entry always acts on what its own menu
    // was opened on.
    menu.target = std::make_shared<const Target>(std::move(target));
    return menu;
}

// There is no default case: an Action value outside the enumerators does nothing.
void FinderSync::perform(Action action, int tag, const Target& target) {
    switch (action) {
        case Action::newFile:
            return newFile(tag, target);
        case Action::cut:
            return cut(target);
        case Action::paste:
            return paste(target);
        case Action::pasteMerging:
            return pasteMerging(target);
        case Action::copyPath:
            return copyPath(target);
        case Action::openTerminal:
            return openTerminal(target);
    }
}

void FinderSync::newFile(int tag, const Target& target) {
    const auto& all = FileKind::all();
    // A tag outside the catalogue, negative or too large, sends nothing.
    if (tag < 0 || static_cast<std::size_t>(tag) >= all.size()) return;
    send(FinderRequest::NewFile{all[static_cast<std::size_t>(tag)].id}, target);
}

void FinderSync::cut(const Target& target) {
    // The request carries the item paths; send adds the target's folder, which is empty unless a
    // lone directory was selected.
    send(FinderRequest::Cut{target.items}, target);
}

void FinderSync::paste(const Target& target) {
    send(FinderRequest::Paste{target.isOpenWindow}, target);
}

void FinderSync::pasteMerging(const Target& target) {
    send(FinderRequest::PasteMerging{}, target);
}

void FinderSync::openTerminal(const Target& target) {
    send(FinderRequest::OpenTerminal{}, target);
}

void FinderSync::copyPath(const Target& target) {
    // Items win over the folder: for a lone selected directory /a the items already hold /a, so it
    // is copied once.
    std::vector<std::string> texts = target.items;
    if (texts.empty() && target.folder) texts.push_back(*target.folder);
    // Neither items nor folder: nothing is copied and the clipboard keeps its contents.
    if (texts.empty()) return;
    if (!allUTF8(texts)) {
        log_.error("Did not copy the paths: one is not valid UTF-8 and would name another file");
        return;
    }
    std::string text;
    // Paths are joined by line breaks with none at the end: [/a, /b] gives "/a\n/b".
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) text += '\n';
        text += texts[i];
    }
    services_.clipboard.setText(text);
}

void FinderSync::send(FinderRequest::Action action, const Target& target) {
    // Every request carries the target's folder and the time it was made, whatever its action.
    FinderRequest request{std::move(action), target.folder, FinderRequest::date(services_.clock.now())};
    // A returned error means nothing was queued.
    if (auto error = RequestChannel::send(request, services_.notifier)) {
        log_.error("Could not send request: %s", error->description());
        // An item the request cannot carry is the user's to fix: say which one.
        if (auto item = error->item()) services_.alert.itemCannotBeSent(*item);
        return;
    }
    // The launcher is asked only after a successful send, so a failed request never starts the
    // program.
    services_.launcher.launchIfNotRunning();
}
