/*
 * Hands each transfer to the transport that the network plug-in makes, with the authority file's
 * path. When loaded() gives no transport, get() still ends, later and with no response, and
 * download() returns none at once.
 */
#include "PellomarUpdater/Linux/LoadedHttpTransport.h"

#include <QTimer>

#include "PellomarUpdater/Linux/NetworkPlugin.h"

LoadedHttpTransport::LoadedHttpTransport(std::string authorityFile)
    : authorityFile_(std::move(authorityFile)), transport_(NetworkPlugin::file, NetworkPlugin::makeHttpTransport) {}
LoadedHttpTransport::~LoadedHttpTransport() = default;

HttpTransport* LoadedHttpTransport::loaded() {
    // The plug-in object makes the transport at the first call and returns that same one after; an
    // empty authority file is passed as "".
    return transport_.get(authorityFile_.c_str());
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
