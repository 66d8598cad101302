#pragma once
#include <set>
#include <string>

// How this build of the program checks for updates: where the signed manifest
// is, which hosts may serve it, and the key it must be signed with. An empty
// public key means the updater is not configured.
struct UpdaterConfig {
    std::string productName;
    std::string bundleID;
    std::string appName;
    std::string manifestURL;
    std::set<std::string> allowedHosts;
    std::string publicKeyB64;
    std::string teamID;

    bool isConfigured() const { return !publicKeyB64.empty(); }
};
