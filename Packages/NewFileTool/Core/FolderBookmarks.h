#pragma once
#include <filesystem>
#include <optional>

#include "PellomarCore/Core/DefaultsValue.h"

// Lasting grants of access to folders, kept as opaque data in the settings.
// The confined (Flatpak) build of the program runs confined and may only write where such
// a grant holds. Linux has no such confinement in this build, so FileBookmarks
// stands in: a bookmark records the folder's path, device and inode, and is
// stale when the folder at that path is no longer the same one. Tests use
// FakeFolderBookmarks.
class FolderBookmarks {
public:
    using Data = DefaultsValue::Data;

    struct Resolved {
        std::filesystem::path folder;
        bool isStale = false;
    };
    // Why a bookmark did not resolve: `unavailable` when the folder or its disk
    // is not there now (it may come back), `invalid` when the data itself is broken.
    enum class Failure { unavailable, invalid };
    struct Resolution {
        std::optional<Resolved> resolved;
        Failure failure = Failure::invalid;
    };

    virtual ~FolderBookmarks() = default;
    virtual std::optional<Data> create(const std::filesystem::path& folder) = 0;
    virtual Resolution resolve(const Data& bookmark) = 0;
    virtual bool startAccess(const std::filesystem::path& folder) = 0;
    virtual void stopAccess(const std::filesystem::path& folder) = 0;
};
