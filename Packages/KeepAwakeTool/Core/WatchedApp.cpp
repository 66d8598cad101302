#include "KeepAwakeTool/Core/WatchedApp.h"

#include <nlohmann/json.hpp>

std::string WatchedApp::encode(const std::optional<WatchedApp>& app) {
    if (!app) return "null";
    nlohmann::json object = {{"bundleID", app->bundleID}, {"name", app->name}};
    // Names from other programs may hold bytes that are not UTF-8: replace
    // them rather than fail, so the choice is still remembered.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<WatchedApp> WatchedApp::decode(const std::vector<std::uint8_t>& data) {
    const auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto id = json.find("bundleID");
    const auto name = json.find("name");
    if (id == json.end() || name == json.end() || !id->is_string() || !name->is_string()) return std::nullopt;
    return WatchedApp{id->get<std::string>(), name->get<std::string>()};
}
