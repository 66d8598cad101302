#pragma once
#include <string>

#include "PellomarCore/Linux/Plugin.h"
#include "PellomarUpdater/Core/HttpTransport.h"

// The program's HTTPS transport, made in the network plug-in
// (lib/libpellomar-kit-network.so) at the first transfer, so that Qt Network
// and TLS are neither loaded nor initialised while the program starts, nor
// ever in a run that checks for nothing. When the plug-in cannot be loaded,
// every transfer fails (as without a network) and the reason is logged once.
class LoadedHttpTransport final : public HttpTransport {
public:
    // `authorityFile`: a PEM certificate added to the system's authorities
    // (the program's test build only); empty for none.
    explicit LoadedHttpTransport(std::string authorityFile = {});
    ~LoadedHttpTransport() override;

    void get(const HttpRequest& request, TransferGuard guard, Done done) override;
    std::optional<int> download(const HttpRequest& request, TransferGuard guard, const Sink& sink, std::stop_token stop) override;

private:
    HttpTransport* loaded();

    std::string authorityFile_;
    PluginObject<HttpTransport, const char*> transport_;  // the first transfer may start on a worker
};
