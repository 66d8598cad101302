#pragma once
#include <filesystem>
#include <functional>
#include <string>

class KeptChangesWriter;

// At quit, after the tools have stored what they keep: settings that could not
// be saved yet (another process holds their lock) get one more second. Should
// some still wait, the user is told so in a dialog rather than only in the log:
// a notification may have no server to show it on this desktop, and a dialog
// can wait with the user. It closes by itself once the settings are saved, or
// when the user quits without them (its one button), or at a second request to
// end the program; closing its window gives nothing up, and the wait goes on.
class UnsavedSettingsDialog {
public:
    // Returns once nothing is kept any more or the user gave the changes up.
    // While the dialog shows, `terminate` (the program's second request to
    // end) closes it without saving; it is left doing nothing afterwards.
    static void saveBeforeQuitting(KeptChangesWriter& writer, std::function<void()>& terminate);

    // What the user is told.
    static std::string title();
    static std::string text(const std::filesystem::path& folder);
    static std::string quitWithoutSaving();
};
