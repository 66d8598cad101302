#pragma once
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarUpdater/Core/UpdaterConfig.h"

// The update settings of the program's test build (pellomar-kit-update-seam,
// made with the tests and never installed), for the end-to-end test: the
// manifest's address, the hosts, both public keys and the certificate
// authority of a test server, read from the JSON file that the environment
// variable PELLOMAR_UPDATE_TEST_SEAM names. Without it the build behaves as
// the program does.
struct UpdateTestSeam {
    std::string manifestURL;
    std::set<std::string> allowedHosts;
    std::string publicKeyB64;
    std::string teamKeyB64;
    // PEM certificate added to the system's authorities: the network plug-in
    // reads it when it makes the transport (LoadedHttpTransport).
    std::string authorityFile;

    static std::optional<UpdateTestSeam> read() {
        const char* file = std::getenv("PELLOMAR_UPDATE_TEST_SEAM");
        if (!file || !*file) return std::nullopt;
        const auto content = FileSystem::readFile(file, 64 * 1024);
        const auto document = content ? nlohmann::json::parse(*content, nullptr, false) : nlohmann::json();
        if (!document.is_object()) return std::nullopt;
        UpdateTestSeam seam;
        seam.manifestURL = document.value("manifestURL", "");
        seam.allowedHosts = document.value("allowedHosts", std::set<std::string>{});
        seam.publicKeyB64 = document.value("publicKeyB64", "");
        seam.teamKeyB64 = document.value("teamKeyB64", "");
        seam.authorityFile = document.value("authorityFile", "");
        return seam;
    }

    UpdaterConfig applied(UpdaterConfig config) const {
        config.manifestURL = manifestURL;
        config.allowedHosts = allowedHosts;
        config.publicKeyB64 = publicKeyB64;
        config.teamKeyB64 = teamKeyB64;
        return config;
    }
};
