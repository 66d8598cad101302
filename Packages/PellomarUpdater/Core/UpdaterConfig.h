#pragma once
#include <set>
#include <string>

// How this build of the program checks for updates: where the signed manifest
// is, which hosts may serve it, the key it must be signed with, and the team
// key that must sign the file list of any bundle it installs (kept apart from
// the manifest key).
// `website` is the maker's web address that a user is sent to when an update
// could not be verified.
struct UpdaterConfig {
    std::string productName;
    std::string bundleID;
    std::string appName;
    std::string manifestURL;
    std::set<std::string> allowedHosts;
    std::string publicKeyB64;
    std::string teamID;
    std::string teamKeyB64;
    std::string website;

    // Whether this build can check for updates, the one rule for the checks
    // made and for offering them: it has a manifest key, and a manifest
    // address that the updater may load (Updater::isAllowed).
    bool isConfigured() const;
    // A manifest key with an address the updater may not load.
    bool hasRefusedManifestAddress() const;
};
