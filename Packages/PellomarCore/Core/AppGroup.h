#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "PellomarCore/Core/Defaults.h"

// The application group that the program and its file-manager extension share:
// its identifier, its shared container folder and its shared defaults suite.
// It is the only stored state the two deliverables have in common.
namespace AppGroup {
// The signing team, a dot and the program's bundle identifier.
std::string id();
// $XDG_DATA_HOME/<id>/, created with mode 0700 when missing; none when it cannot
// be made or is not a private folder of this user.
std::optional<std::filesystem::path> containerPath();
// A new store object over the shared suite on every call; the program's standard
// defaults when the suite cannot be opened.
std::unique_ptr<Defaults> defaults();
// A new store object over the program's standard defaults (its own suite).
std::unique_ptr<Defaults> standardDefaults();
}  // namespace AppGroup

// Whether the program runs confined, inside a Flatpak sandbox. Read once at
// start by the composition root and handed on as AppServices::confined.
namespace AppEnvironment {
// True when FLATPAK_ID is set, whatever its value, or Flatpak's info file
// exists at the root of the program's file system.
bool runsInFlatpak();
// The same over a given value of FLATPAK_ID (null when unset) and info file.
bool runsInFlatpak(const char* flatpakId, const std::filesystem::path& infoFile);
}  // namespace AppEnvironment
