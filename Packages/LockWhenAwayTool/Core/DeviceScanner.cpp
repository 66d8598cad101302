#include "LockWhenAwayTool/Core/DeviceScanner.h"
#include "PellomarCore/Core/Utf8.h"

#include <algorithm>

namespace AppleDeviceKinds {
bool isApple(const std::optional<std::vector<std::uint8_t>>& data) {
    return data && data->size() >= 2 && (*data)[0] == 0x4C && (*data)[1] == 0x00;
}

std::optional<AppleDeviceKind> fromModel(const std::string& model) {
    if (model.rfind("iPhone", 0) == 0) return AppleDeviceKind::iPhone;
    if (model.rfind("Watch", 0) == 0) return AppleDeviceKind::watch;
    return std::nullopt;
}

std::string decodeModel(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!Utf8::isValid(text)) return {};
    return text;
}
}  // namespace AppleDeviceKinds

DeviceScanner::DeviceScanner(BleCentralFactory& factory, Scheduler& scheduler, const MonotonicClock& clock)
    : factory_(factory), scheduler_(scheduler), clock_(clock) {}

DeviceScanner::~DeviceScanner() {
    timer_.reset();
    central_.reset();
}

void DeviceScanner::setWatching(bool on) {
    const bool changedValue = watching_ != on;
    watching_ = on;
    if (changedValue) changed();
    update();
}

void DeviceScanner::setDiscovering(bool on) {
    const bool changedValue = discovering_ != on;
    discovering_ = on;
    if (changedValue) changed();
    update();
}

void DeviceScanner::setWatchedID(std::optional<std::string> id) {
    if (id == watchedID_) return;
    watchedID_ = std::move(id);
    watchRetryAt_.reset();
    changed();
    dropWatched();
    update();
}

void DeviceScanner::update() {
    if (!watching_ && !discovering_) {
        shutDown();
        return;
    }
    if (!central_) {
        central_ = factory_.makeCentral(*this);
        return;
    }
    if (!poweredOn()) return;
    if (!discovering_) {
        for (const auto& [id, started] : identifying_) {
            if (id != watchedID_) central_->cancelConnection(id);
        }
        identifying_.clear();
        if (!nearby_.empty()) {
            nearby_.clear();
            changed();
        }
    }
    const bool wanted = discovering_ || (watching_ && watchedID_);
    if (wanted && !central_->isScanning()) central_->startScan();
    if (!wanted && central_->isScanning()) central_->stopScan();
    if (!watching_) dropWatched();
    if (wanted && !timer_.isActive()) {
        std::weak_ptr<int> alive = alive_;
        timer_ = scheduler_.every(tickInterval, [this, alive] {
            if (alive.lock()) tick();
        });
    } else if (!wanted) {
        timer_.reset();
    }
}

void DeviceScanner::shutDown() {
    timer_.reset();
    if (poweredOn()) {
        if (central_->isScanning()) central_->stopScan();
        for (const auto& [id, started] : identifying_) central_->cancelConnection(id);
        if (watched_ && !identifying_.count(*watched_)) central_->cancelConnection(*watched_);
    }
    releaseCentral();
    watched_.reset();
    identifying_.clear();
    if (!nearby_.empty()) {
        nearby_.clear();
        changed();
    }
}

// The central may be the one whose report led here: it is released once the
// report has returned.
void DeviceScanner::releaseCentral() {
    if (!central_) return;
    std::shared_ptr<BleCentral> retired(central_.release());
    scheduler_.post([retired] {});
}

void DeviceScanner::dropWatched() {
    if (!watched_) return;
    if (!identifying_.count(*watched_) && poweredOn()) central_->cancelConnection(*watched_);
    watched_.reset();
}

void DeviceScanner::centralStateChanged(BleState state) {
    if (state != state_) {
        state_ = state;
        changed();
    }
    if (state != BleState::poweredOn) {
        watched_.reset();
        identifying_.clear();
    }
    update();
}

void DeviceScanner::peripheralDiscovered(const BleAdvertisement& ad) {
    const TimePoint now = clock_.now();
    if (watching_ && watchedID_ && ad.id == *watchedID_) {
        if (onSignal) onSignal(ad.rssi, now);
        if (!watched_ && (!watchRetryAt_ || now >= *watchRetryAt_)) {
            watched_ = ad.id;
            if (central_->canReadConnectedRssi()) central_->connect(ad.id);
        }
    }
    if (!discovering_ || !AppleDeviceKinds::isApple(ad.manufacturerData) || ad.rssi >= 0) return;
    if (auto kind = kinds_.find(ad.id); kind != kinds_.end()) {
        names_[ad.id] = ad.name;
        show(ad.id, kind->second, ad.rssi, now);
    } else if (others_.count(ad.id) || identifying_.count(ad.id) || identifying_.size() >= maxIdentifications) {
        return;
    } else {
        names_[ad.id] = ad.name;
        identifying_[ad.id] = now;
        central_->connect(ad.id);
    }
}

void DeviceScanner::peripheralConnected(const std::string& id) {
    if (identifying_.count(id)) central_->readModelNumber(id);
    if (watched_ == id && central_->canReadConnectedRssi()) central_->readRssi(id);
}

void DeviceScanner::modelNumberRead(const std::string& id, const ModelNumberRead& result) {
    switch (result.status) {
        case ModelNumberRead::Status::value:
            identified(id, AppleDeviceKinds::decodeModel(result.bytes));
            break;
        case ModelNumberRead::Status::missing:
            identified(id, std::string());
            break;
        case ModelNumberRead::Status::error:
            identified(id, std::nullopt);
            break;
    }
}

void DeviceScanner::identified(const std::string& id, std::optional<std::string> model) {
    if (!identifying_.erase(id)) return;
    if (model) {
        if (const auto kind = AppleDeviceKinds::fromModel(*model)) {
            kinds_[id] = *kind;
            show(id, *kind, std::nullopt, clock_.now());
        } else {
            others_.insert(id);
        }
    }
    // Without a model the device may be tried again at a later advertisement.
    if (id != watchedID_ && central_) central_->cancelConnection(id);
}

void DeviceScanner::show(const std::string& id, AppleDeviceKind kind, std::optional<int> rssi, TimePoint at) {
    std::string name = names_[id];
    if (name.empty()) name = kind == AppleDeviceKind::watch ? "Apple Watch" : "iPhone";
    auto it = std::find_if(nearby_.begin(), nearby_.end(), [&](const NearbyDevice& d) { return d.id == id; });
    if (it != nearby_.end()) {
        it->name = name;
        if (rssi) it->rssi = *rssi;
        it->lastSeen = at;
    } else {
        nearby_.push_back(NearbyDevice{id, name, rssi.value_or(-100), at});
    }
    std::stable_sort(nearby_.begin(), nearby_.end(),
                     [](const NearbyDevice& a, const NearbyDevice& b) { return a.rssi > b.rssi; });
    changed();
}

void DeviceScanner::tick() {
    const TimePoint now = clock_.now();
    if (watched_ && central_ && central_->isConnected(*watched_) && central_->canReadConnectedRssi()) {
        central_->readRssi(*watched_);
    }
    for (auto it = identifying_.begin(); it != identifying_.end();) {
        if (now - it->second > identificationTimeout) {
            if (it->first != watchedID_ && central_) central_->cancelConnection(it->first);
            it = identifying_.erase(it);
        } else {
            ++it;
        }
    }
    const auto before = nearby_.size();
    std::erase_if(nearby_, [&](const NearbyDevice& d) { return now - d.lastSeen > nearbyTimeout; });
    if (nearby_.size() != before) changed();
}

void DeviceScanner::rssiRead(const std::string& id, std::optional<int> rssi) {
    if (!rssi || !watching_) return;
    if (id == watchedID_ && onSignal) onSignal(*rssi, clock_.now());
}

void DeviceScanner::peripheralLost(const std::string& id) {
    identifying_.erase(id);
    if (watched_ == id) {
        watched_.reset();
        watchRetryAt_ = clock_.now() + watchRetry;
    }
}
