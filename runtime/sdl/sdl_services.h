#pragma once
// The desktop forms of the services, on SDL2 and SDL2_mixer.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/services.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace wm {

class DebugLog;

// The per-user data folder: `dataDir` if given, else SDL's preference path for the game.
// Empty (and logged) if neither is available.
std::string sdlDataFolder(const std::string& dataDir, DebugLog& log);

// The architecture this build runs on: "ARM" for any ARM build, else e.g. "x86_64".
std::string buildArchitecture();

// Music through SDL2_mixer. A track is streamed from its file (the mixer's one music stream),
// so it never sits decoded whole in memory; one that starts while another streams is decoded
// whole instead. Files are opened or decoded on a worker thread and start playing as soon as
// they are ready, so play() never waits for the disk or the decoder.
class SdlSound final : public SoundService {
public:
    SdlSound(std::string contentDir, DebugLog& log);
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    ChannelId play(const std::string& name, int loops) override;
    void stop(ChannelId channel) override;
    void stopAll() override;
    void setAmbient(bool ambient) override;
    // A channel still being decoded counts as playing: it is about to.
    bool isPlaying(ChannelId channel) const override;

    // Holds every channel where it is, and lets them go on from there; a sound that finishes
    // decoding while held starts held. The desktop does this while its window cannot be seen.
    void setPaused(bool paused);
    bool paused() const;

    // Logs what the decoder reported and frees sounds that have ended. Called between ticks
    // (play and stop do it too).
    void pump();
    // False when the audio device could not be opened; everything is silent then.
    bool available() const { return open_; }
    bool ambient() const { return ambient_; }

private:
    enum class State { Decoding, Playing };
    struct Channel {
        std::string name;
        int loops = 0;
        State state = State::Decoding;
        Mix_Chunk* chunk = nullptr;
        int mixChannel = -1;
        _Mix_Music* music = nullptr;   // streamed instead of a chunk
    };

    void work();
    bool stillPlaying(const Channel& c) const;   // mutex_ held
    void release(Channel& c);                    // mutex_ held
    void sweep();                                // mutex_ held

    const std::string contentDir_;
    DebugLog& log_;
    bool open_ = false;
    bool ambient_ = false;
    ChannelId next_ = 1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<ChannelId, Channel> channels_;
    std::deque<ChannelId> decodeQueue_;
    std::vector<std::string> messages_;          // from the worker, logged on the tick thread
    ChannelId streaming_ = 0;                    // the channel on the mixer's music stream
    bool stopping_ = false;
    bool paused_ = false;
    std::thread worker_;
};

class SdlPages final : public PageService {
public:
    explicit SdlPages(DebugLog& log) : log_(log) {}
    bool open(const std::string& address) override;

private:
    DebugLog& log_;
};

// The desktop has no advert network. With `demo` set it pretends to have one so the flow can
// be seen: a request brings Loaded and Showing, and the window draws a stand-in until its close
// button calls closeDemo().
class SdlAdverts final : public AdvertService {
public:
    explicit SdlAdverts(bool demo = false) : demo_(demo) {}
    bool supported() const override { return demo_; }
    void initialise(const std::string& unitId) override;
    void requestInterstitial(const std::string& unitId) override;
    void setListener(std::function<void(AdvertNotice)> listener) override { listener_ = std::move(listener); }
    void pump() override;

    bool demoShowing() const { return showing_ > 0; }
    void closeDemo();

private:
    bool demo_;
    bool initialised_ = false;
    int showing_ = 0;
    std::deque<AdvertNotice> queued_;
    std::function<void(AdvertNotice)> listener_;
};

class SdlLifecycle final : public LifecycleService {
public:
    std::string processorArchitecture() const override { return buildArchitecture(); }
    // The current mode of the first display, or 1280 x 720 without one.
    int screenWidth() const override;
    int screenHeight() const override;
};

}  // namespace wm
