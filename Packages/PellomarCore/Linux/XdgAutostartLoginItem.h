#pragma once
#include <filesystem>
#include <string>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/LoginItem.h"

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/org.pellomar.Kit.desktop.
// The status is read from the file each time: it is ours and on when it is a
// regular file whose Exec starts this program and that is not hidden or
// switched off. Writing replaces only an entry that is ours; anything else in
// its place (another program's entry, a link, a folder, an unreadable file) is
// moved aside beside itself first, so nothing of the user's is lost.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // `program`: the absolute path of the program to start at login.
    explicit XdgAutostartLoginItem(std::filesystem::path program);

    Status status() const override;
    void set(bool on) override;

    // The entry's path for the current $XDG_CONFIG_HOME.
    static std::filesystem::path entryPath();
    // The entry's text for `program`.
    static std::string entryText(const std::filesystem::path& program);

private:
    bool setAside(const std::filesystem::path& path) const;

    std::filesystem::path program_;
    Log log_{LogCategory::loginItem};
};
