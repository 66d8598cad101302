/*
 * Runs the Bluetooth central for the tool's two jobs and turns its reports into the nearby list
 * and the watched device's samples. update() is the single step that decides what the central
 * does; the setters and the central's state reports all end in it. The first update only makes the
 * central. The central's state report then calls update again, which starts the scan and the
 * two-second timer once Bluetooth is powered on. Advertisements go to onSignal for the watched id
 * and refresh the strength of devices already listed. tick() reads a connected device's strength
 * and fades entries that have gone quiet.
 */
#include "LockWhenAwayTool/Core/DeviceScanner.h"

#include <algorithm>

DeviceScanner::DeviceScanner(BleCentralFactory& factory, Scheduler& scheduler, const MonotonicClock& clock)
    : factory_(factory), scheduler_(scheduler), clock_(clock) {}

DeviceScanner::~DeviceScanner() {
    // The timer goes first, so no tick can reach a central that is already gone.
    timer_.reset();
    central_.reset();
}

void DeviceScanner::setWatching(bool on) {
    // changed is emitted only when the value differs, but update runs every time.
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
    // The same id changes nothing, so any retry wait still running is kept.
    if (id == watchedID_) return;
    watchedID_ = std::move(id);
    // A new device starts without the old device's retry wait.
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
        // Nothing else is done here: the rest waits for the central's first state report, which
        // calls update again.
        central_ = factory_.makeCentral(*this);
        return;
    }
    // Until the central reports poweredOn, nothing is scanned, listed or timed.
    if (!poweredOn()) return;
    if (discovering_) {
        listPaired();
    } else if (!nearby_.empty()) {
        nearby_.clear();
        changed();
    }
    // Watching without a chosen id needs no scan.
    const bool wanted = discovering_ || (watching_ && watchedID_);
    if (wanted && !central_->isScanning()) central_->startScan();
    if (!wanted && central_->isScanning()) central_->stopScan();
    if (!watching_) dropWatched();
    if (wanted && !timer_.isActive()) {
        // The weak copy of alive_ lets a tick that outlives the scanner do nothing.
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
    // Only a powered-on central is asked to stop; any other central is simply released.
    if (poweredOn()) {
        if (central_->isScanning()) central_->stopScan();
        if (watched_) central_->cancelConnection(*watched_);
    }
    releaseCentral();
    watched_.reset();
    paired_.clear();
    if (!nearby_.empty()) {
        nearby_.clear();
        changed();
    }
}

// The central may be the one whose report led here: it is released once the
// report has returned.
void DeviceScanner::releaseCentral() {
    if (!central_) return;
    // The central moves into a shared_ptr held by a posted empty task, so it is destroyed when
    // that task is done, after the current report has returned.
    std::shared_ptr<BleCentral> retired(central_.release());
    scheduler_.post([retired] {});
}

void DeviceScanner::dropWatched() {
    if (!watched_) return;
    if (poweredOn()) central_->cancelConnection(*watched_);
    watched_.reset();
}

// The picker's list follows the paired devices: entries already listed keep
// their strength and place, newly paired ones join at -100, unpaired ones go.
void DeviceScanner::listPaired() {
    // Example: with nearby [A at -60] and paired [A, B], the result is [A at -60 under A's current
    // name, B at -100].
    const TimePoint now = clock_.now();
    std::vector<NearbyDevice> list;
    for (const NearbyDevice& entry : nearby_) {
        const auto paired = std::find_if(paired_.begin(), paired_.end(), [&](const PairedDevice& p) { return p.id == entry.id; });
        if (paired == paired_.end()) continue;
        list.push_back(entry);
        list.back().name = paired->name;
    }
    for (const PairedDevice& p : paired_) {
        if (std::none_of(list.begin(), list.end(), [&](const NearbyDevice& d) { return d.id == p.id; })) {
            list.push_back(NearbyDevice{p.id, p.name, -100, now});
        }
    }
    // An unchanged list emits nothing.
    if (list == nearby_) return;
    nearby_ = std::move(list);
    sortNearby();
    changed();
}

// Strongest first; entries of equal strength keep their order.
void DeviceScanner::sortNearby() {
    // The sort is stable, so devices that all stay at -100 keep the paired order.
    std::stable_sort(nearby_.begin(), nearby_.end(),
                     [](const NearbyDevice& a, const NearbyDevice& b) { return a.rssi > b.rssi; });
}

void DeviceScanner::centralStateChanged(BleState state) {
    if (state != state_) {
        state_ = state;
        changed();
    }
    // Any state other than poweredOn forgets the watched peripheral without cancelling it, since
    // such a central is not asked to do anything.
    if (state != BleState::poweredOn) watched_.reset();
    update();
}

void DeviceScanner::pairedDevicesChanged(const std::vector<PairedDevice>& devices) {
    paired_ = devices;
    // Paired devices reported before power-on are kept and listed by a later update.
    if (discovering_ && poweredOn()) listPaired();
}

void DeviceScanner::peripheralDiscovered(const BleAdvertisement& ad) {
    const TimePoint now = clock_.now();
    if (watching_ && watchedID_ && ad.id == *watchedID_) {
        // Every advertisement of the chosen id is a sample, whether or not a connection exists.
        if (onSignal) onSignal(ad.rssi, now);
        // watched_ is set even where connected strength cannot be read. It then only marks the
        // device as seen, and no connection is made. A connection is tried at most once until the
        // device is lost, and never before the retry time.
        if (!watched_ && (!watchRetryAt_ || now >= *watchRetryAt_)) {
            watched_ = ad.id;
            if (central_->canReadConnectedRssi()) central_->connect(ad.id);
        }
    }
    // A strength of 0 or more is no reading. Ids that are not already listed (that is, not paired)
    // never join the list here.
    if (!discovering_ || ad.rssi >= 0) return;
    const auto entry = std::find_if(nearby_.begin(), nearby_.end(), [&](const NearbyDevice& d) { return d.id == ad.id; });
    if (entry == nearby_.end()) return;
    entry->rssi = ad.rssi;
    entry->lastSeen = now;
    sortNearby();
    changed();
}

void DeviceScanner::peripheralConnected(const std::string& id) {
    if (watched_ == id && central_->canReadConnectedRssi()) central_->readRssi(id);
}

void DeviceScanner::tick() {
    const TimePoint now = clock_.now();
    if (watched_ && central_ && central_->isConnected(*watched_) && central_->canReadConnectedRssi()) {
        central_->readRssi(*watched_);
    }
    bool faded = false;
    for (NearbyDevice& entry : nearby_) {
        // Example: an entry at -55 last seen 31 s ago drops to -100 and sorts behind stronger
        // ones. Entries already at -100 are skipped, so changed is not emitted again for them.
        if (entry.rssi != -100 && now - entry.lastSeen > nearbyTimeout) {
            entry.rssi = -100;
            faded = true;
        }
    }
    if (faded) {
        sortNearby();
        changed();
    }
}

void DeviceScanner::rssiRead(const std::string& id, std::optional<int> rssi) {
    // Failed reads, and reads that arrive after watching stopped, are dropped.
    if (!rssi || !watching_) return;
    // The id is compared with the chosen id, not with watched_.
    if (id == watchedID_ && onSignal) onSignal(*rssi, clock_.now());
}

void DeviceScanner::peripheralLost(const std::string& id) {
    if (watched_ == id) {
        watched_.reset();
        // Example: lost at t, the device is connected again only on an advertisement at t + 10 s
        // or later.
        watchRetryAt_ = clock_.now() + watchRetry;
    }
}
