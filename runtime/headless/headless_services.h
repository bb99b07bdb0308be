#pragma once
// Services for tests and tools: nothing reaches the outside world, every call is recorded so a
// test can check what the game asked for. The store and the loader have no headless class of
// their own: FileStoreService takes the test's folder, ThreadLoader runs in Deterministic mode.
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "runtime/services.h"

namespace wm {

class HeadlessSound final : public SoundService {
public:
    ChannelId play(const std::string& name, int loops) override;
    void stop(ChannelId channel) override;
    void stopAll() override;
    void setAmbient(bool ambient) override;
    bool isPlaying(ChannelId channel) const override { return playing_.count(channel) > 0; }

    // "play intro_music96.mp3 0 -> 1", "stop 1", "stopAll", "ambient 1"
    const std::vector<std::string>& calls() const { return calls_; }
    // Lets a channel run out as if its last loop had ended (not recorded as a call).
    void finish(ChannelId channel) { playing_.erase(channel); }
    bool ambient() const { return ambient_; }

private:
    std::vector<std::string> calls_;
    std::set<ChannelId> playing_;
    ChannelId next_ = 1;
    bool ambient_ = false;
};

class HeadlessPages final : public PageService {
public:
    explicit HeadlessPages(DebugLog& log) : log_(log) {}
    bool open(const std::string& address) override;
    const std::vector<std::string>& opened() const { return opened_; }   // handed on
    const std::vector<std::string>& refused() const { return refused_; }

private:
    DebugLog& log_;
    std::vector<std::string> opened_;
    std::vector<std::string> refused_;
};

// Scripted adverts: the test says whether they are supported and when each notice arrives.
class HeadlessAdverts final : public AdvertService {
public:
    bool supported() const override { return supported_; }
    void initialise(const std::string& unitId) override;
    void requestInterstitial(const std::string& unitId) override;
    void setListener(std::function<void(AdvertNotice)> listener) override { listener_ = std::move(listener); }
    void pump() override;

    void setSupported(bool s) { supported_ = s; }
    bool initialised() const { return initialised_; }
    // "initialise <unit>" for every initialise call; "request <unit>" for each request that a
    // real service would act on (supported and initialised).
    const std::vector<std::string>& calls() const { return calls_; }
    // Queues a notice; the next pump() hands it to the listener.
    void notify(AdvertNotice notice) { queued_.push_back(notice); }

private:
    bool supported_ = false;
    bool initialised_ = false;
    std::vector<std::string> calls_;
    std::deque<AdvertNotice> queued_;
    std::function<void(AdvertNotice)> listener_;
};

class HeadlessLifecycle final : public LifecycleService {
public:
    std::string processorArchitecture() const override { return architecture_; }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }

    void setArchitecture(std::string a) { architecture_ = std::move(a); }
    void setResolution(int w, int h) { width_ = w; height_ = h; }

private:
    std::string architecture_ = "x86_64";
    int width_ = 1280;
    int height_ = 720;
};

}  // namespace wm
