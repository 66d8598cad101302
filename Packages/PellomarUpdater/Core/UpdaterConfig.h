#pragma once
#include <set>
#include <string>

// How this build of the program checks for updates: where the signed manifest
// is, which hosts may serve it, the key it must be signed with, and the team
// key that must sign the file list of any bundle it installs (kept apart from
// the manifest key). An empty public key means the updater is not configured.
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

    bool isConfigured() const { return !publicKeyB64.empty(); }
};
