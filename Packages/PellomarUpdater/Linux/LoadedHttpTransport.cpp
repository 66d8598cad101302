#include "PellomarUpdater/Linux/LoadedHttpTransport.h"

#include <QTimer>

#include "PellomarUpdater/Linux/NetworkPlugin.h"

LoadedHttpTransport::LoadedHttpTransport(std::string authorityFile)
    : authorityFile_(std::move(authorityFile)), plugin_(NetworkPlugin::file) {}
LoadedHttpTransport::~LoadedHttpTransport() = default;

HttpTransport* LoadedHttpTransport::loaded() {
    const std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        // The plug-in logs why it could not be loaded.
        if (auto* make = plugin_.function<NetworkPlugin::MakeHttpTransport>(NetworkPlugin::makeHttpTransport))
            transport_.reset(make(authorityFile_.c_str()));
    }
    return transport_.get();
}

void LoadedHttpTransport::get(const HttpRequest& request, TransferGuard guard, Done done) {
    if (HttpTransport* transport = loaded()) return transport->get(request, std::move(guard), std::move(done));
    // Later, as a transfer's end always comes.
    QTimer::singleShot(0, [done = std::move(done)] { done(std::nullopt); });
}

std::optional<int> LoadedHttpTransport::download(const HttpRequest& request, TransferGuard guard, const Sink& sink,
                                                 std::stop_token stop) {
    if (HttpTransport* transport = loaded()) return transport->download(request, std::move(guard), sink, std::move(stop));
    return std::nullopt;
}
