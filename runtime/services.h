#pragma once
// The platform services the game uses. Each is one interface with a desktop form (runtime/sdl/)
// and a headless form for tests and tools (runtime/headless/). All calls happen on the tick
// thread; anything slow (decoding, parsing, disk) happens elsewhere and is delivered by pump().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/symbol.h"

namespace wm {

class DebugLog;

// ---- Sound -------------------------------------------------------------------------------
// A channel is one playing instance of a sound. Id 0 means "no channel".
using ChannelId = int;

class SoundService {
public:
    virtual ~SoundService() = default;
    // Plays the music file `name` (e.g. "menu_music96.mp3") from its beginning. loops = 0 plays
    // it once; n > 0 repeats it n more times. Never blocks the tick: a missing or undecodable
    // file gives a silent channel and a log line.
    virtual ChannelId play(const std::string& name, int loops) = 0;
    // Stopping an unknown, ended or zero channel does nothing.
    virtual void stop(ChannelId channel) = 0;
    virtual void stopAll() = 0;
    // Ambient playback: the game's audio mixes with other apps and respects the silent switch.
    virtual void setAmbient(bool ambient) = 0;
    virtual bool isPlaying(ChannelId channel) const = 0;
};

// ---- Store -------------------------------------------------------------------------------
// One named key-value store of integers. Reads of a damaged file give "no value" and a log line;
// so does a single value that is not a 32-bit whole number (the others are kept).
class Store {
public:
    virtual ~Store() = default;
    virtual std::optional<int32_t> get(const std::string& key) const = 0;
    virtual void put(const std::string& key, int32_t value) = 0;   // in memory until flush
    virtual bool flush() = 0;                                       // forced, durable write
    virtual std::size_t sizeBytes() const = 0;
};

class StoreService {
public:
    virtual ~StoreService() = default;
    virtual std::unique_ptr<Store> open(const std::string& name) = 0;
};

// ---- Loader ------------------------------------------------------------------------------
struct LoadResult {
    std::shared_ptr<const Movie> movie;   // null on failure
    std::string error;                    // names the file, symbol and field on failure
};

class LoaderService {
public:
    virtual ~LoaderService() = default;
    // Starts reading content/<baseName>.json in the background. `done` runs later on the tick
    // thread, from pump(), exactly once.
    virtual void load(const std::string& baseName, std::function<void(const LoadResult&)> done) = 0;
    // Delivers finished loads; called between ticks.
    virtual void pump() = 0;
    virtual int pending() const = 0;
};

// ---- Pages -------------------------------------------------------------------------------
class PageService {
public:
    virtual ~PageService() = default;
    // Opens an outside address in the system browser or store. Only http: and https: addresses
    // are opened; anything else is refused and logged. Returns whether it was handed on.
    virtual bool open(const std::string& address) = 0;
};

// True for an absolute http:// or https:// address with a host and no control characters.
bool isOpenableAddress(const std::string& address);

// ---- Adverts -----------------------------------------------------------------------------
enum class AdvertNotice { FailedToLoad, Loaded, Showing, Closed };

class AdvertService {
public:
    virtual ~AdvertService() = default;
    virtual bool supported() const = 0;
    virtual void initialise(const std::string& unitId) = 0;
    // Loads an interstitial and shows it as soon as it has loaded. Without support or before
    // initialisation it does nothing.
    virtual void requestInterstitial(const std::string& unitId) = 0;
    // The notifications arrive between ticks through this listener.
    virtual void setListener(std::function<void(AdvertNotice)> listener) = 0;
    virtual void pump() = 0;
};

// ---- Lifecycle ---------------------------------------------------------------------------
class LifecycleService {
public:
    virtual ~LifecycleService() = default;
    virtual std::string processorArchitecture() const = 0;   // "ARM" on ARM devices
    virtual int screenWidth() const = 0;                       // device pixels
    virtual int screenHeight() const = 0;
};

// ---- Settings ----------------------------------------------------------------------------
// content/settings.json, overridden key by key by settings.json in the user's data folder.
struct Settings {
    std::string profilePage;   // developer's profile on a short-message network
    std::string socialPage;    // the game's page on a social network
    std::string storePage;     // the game's store page
    std::string supportPage;   // the game's support page
    std::string advertUnitId;
};
// Reads the two files; a missing or damaged file is logged and leaves the values it would set.
Settings loadSettings(const std::string& contentDir, const std::string& dataDir, DebugLog& log);

// ---- All of them -------------------------------------------------------------------------
struct Services {
    DebugLog* log = nullptr;
    SoundService* sound = nullptr;
    StoreService* store = nullptr;
    LoaderService* loader = nullptr;
    PageService* pages = nullptr;
    AdvertService* adverts = nullptr;
    LifecycleService* lifecycle = nullptr;
    Settings settings;
};

}  // namespace wm
