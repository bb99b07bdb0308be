/*
 * Stands in for sound, pages and adverts by recording requests in memory. Channel ids count up
 * from 1, and advert notices wait in a queue until pumped.
 */
#include "runtime/headless/headless_services.h"

#include "runtime/log.h"

namespace wm {

ChannelId HeadlessSound::play(const std::string& name, int loops) {
    ChannelId id = next_++;
    calls_.push_back("play " + name + " " + std::to_string(loops) + " -> " + std::to_string(id));
    playing_.insert(id);
    return id;
}

void HeadlessSound::stop(ChannelId channel) {
    // Recorded even if the channel is not playing; the erase then does nothing.
    calls_.push_back("stop " + std::to_string(channel));
    playing_.erase(channel);
}

void HeadlessSound::stopAll() {
    calls_.push_back("stopAll");
    playing_.clear();
}

void HeadlessSound::setAmbient(bool ambient) {
    calls_.push_back(std::string("ambient ") + (ambient ? "1" : "0"));
    ambient_ = ambient;
}

bool HeadlessPages::open(const std::string& address) {
    if (!isOpenableAddress(address)) {
        log_.write("page refused: " + address);
        refused_.push_back(address);
        return false;
    }
    opened_.push_back(address);
    return true;
}

void HeadlessAdverts::initialise(const std::string& unitId) {
    calls_.push_back("initialise " + unitId);
    // Support switched on later does not count by itself: initialise has to be called again.
    if (supported_) initialised_ = true;
}

void HeadlessAdverts::requestInterstitial(const std::string& unitId) {
    if (!supported_ || !initialised_) return;
    calls_.push_back("request " + unitId);
}

void HeadlessAdverts::pump() {
    // Notices queued by the listener itself wait for the next pump.
    std::deque<AdvertNotice> due;
    // Looping over queued_ itself would break when a listener calls notify, since push_back
    // invalidates a deque's iterators. Without a listener the notices are dropped.
    due.swap(queued_);
    for (AdvertNotice n : due)
        if (listener_) listener_(n);
}

}  // namespace wm
