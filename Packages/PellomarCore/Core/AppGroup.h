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

// Tells the store edition, which runs confined, from the direct edition.
namespace AppEnvironment {
// True when the environment holds APP_SANDBOX_CONTAINER_ID, whatever its value.
bool isSandboxed();
}  // namespace AppEnvironment
