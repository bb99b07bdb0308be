/*
 * Plays the game's sounds on SDL_mixer and supplies the smaller desktop services: the data folder,
 * the architecture name, opening pages, pretend adverts and the screen size. A sound starts as an
 * entry in channels_ plus an id in decodeQueue_; the worker takes the id, loads the file and
 * starts it, and a later pump() removes the entry once it has ended. The calling threads and the
 * worker share those containers under mutex_, which is not recursive, so pump() must be called
 * with it free. Adverts also work through a queue, which their own pump() delivers to the
 * listener.
 */
#include "runtime/sdl/sdl_services.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <system_error>

#include "runtime/log.h"

namespace wm {

std::string sdlDataFolder(const std::string& dataDir, DebugLog& log) {
    if (!dataDir.empty()) return dataDir;
    char* pref = SDL_GetPrefPath("wendmoor", "wendmoor");
    if (!pref) {
        log.write(std::string("no data folder: ") + SDL_GetError());
        return {};
    }
    // The path is copied before SDL_free() gives SDL's buffer back.
    std::string folder = pref;
    SDL_free(pref);
    return folder;
}

// Settled when the code is compiled: a 32-bit x86 build reports "x86" even on a 64-bit machine.
std::string buildArchitecture() {
#if defined(__aarch64__) || defined(__arm__) || defined(_M_ARM) || defined(_M_ARM64)
    return "ARM";
#elif defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__riscv)
    return "riscv";
#elif defined(__powerpc64__)
    return "ppc64";
#else
    return "unknown";
#endif
}

// ---- Sound -------------------------------------------------------------------------------

namespace {

// A sound name is a file in the music folder, never a path.
bool isSoundName(const std::string& name) {
    // "." and ".." contain no separator, so they need tests of their own. A zero byte is refused
    // because c_str() would end the name there for the loader.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// Each failure undoes the steps before it and leaves open_ false, which the playing methods test
// first. The worker starts last, when the mixer is ready for it.
SdlSound::SdlSound(std::string contentDir, DebugLog& log) : contentDir_(std::move(contentDir)), log_(log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.write(std::string("sound off: ") + SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        log_.write(std::string("sound off: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // At most 16 decoded sounds play at once; with all of them busy, Mix_PlayChannel(-1) fails and
    // the worker reports the sound as not started.
    Mix_AllocateChannels(16);
    open_ = true;
    worker_ = std::thread([this] { work(); });
}

SdlSound::~SdlSound() {
    if (!open_) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss the wake-up between testing its condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // The worker calls the mixer, so it must have ended before the mixer closes. After this,
    // channels_ can be used without the lock.
    worker_.join();
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [id, c] : channels_) release(c);
    channels_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns a fresh id even when nothing will sound; such an id has no entry, so isPlaying() says
// false. Ids start at 1, which leaves 0 to mean "no stream" in streaming_.
ChannelId SdlSound::play(const std::string& name, int loops) {
    ChannelId id = next_++;
    if (!open_) return id;
    pump();
    // With an error code passed, a failed file check gives false instead of throwing.
    std::error_code ec;
    if (!isSoundName(name) ||
        !std::filesystem::is_regular_file(std::filesystem::path(contentDir_) / "music" / name, ec)) {
        log_.write("sound missing: " + name);
        return id;
    }
    {
        std::lock_guard lock(mutex_);
        Channel c;
        c.name = name;
        c.loops = loops < 0 ? -1 : loops;   // negative: for ever, as the mixer reads it
        // The entry and its queue item are added under one lock, so the worker never meets the id
        // before its entry.
        channels_[id] = c;
        decodeQueue_.push_back(id);
    }
    wake_.notify_one();
    return id;
}

void SdlSound::stop(ChannelId channel) {
    if (!open_) return;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(channel);
        if (it != channels_.end()) {
            // A channel still decoding is simply forgotten; the worker drops its sound.
            release(it->second);
            channels_.erase(it);
        }
    }
    pump();
}

void SdlSound::stopAll() {
    if (!open_) return;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, c] : channels_) release(c);
        channels_.clear();
        // A sound being loaded has already left this queue; the worker finds its entry gone
        // afterwards and frees it.
        decodeQueue_.clear();
    }
    pump();
}

void SdlSound::setAmbient(bool ambient) {
    // Mixing with other apps and the silent switch are phone matters; a desktop always mixes.
    ambient_ = ambient;
}

void SdlSound::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    // Changed under the mutex the worker holds as it starts a sound: the sound either has started
    // and is held below, or starts later and sees paused_.
    paused_ = paused;
    if (!open_) return;
    // A held mixer channel still counts as playing, so nothing is swept meanwhile.
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

bool SdlSound::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool SdlSound::isPlaying(ChannelId channel) const {
    if (!open_) return false;
    std::lock_guard lock(mutex_);
    auto it = channels_.find(channel);
    if (it == channels_.end()) return false;
    return it->second.state == State::Decoding || stillPlaying(it->second);
}

void SdlSound::pump() {
    if (!open_) return;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        // The messages are taken out under the lock but written after it, so slow logging does not
        // hold up the worker.
        lines.swap(messages_);
        sweep();
    }
    for (const auto& l : lines) log_.write(l);
}

bool SdlSound::stillPlaying(const Channel& c) const {
    if (c.state != State::Playing) return false;
    if (c.music) return Mix_PlayingMusic() != 0;   // only ours is ever on the stream
    // The mixer reuses its channels; ours only while it still plays our chunk.
    return c.mixChannel >= 0 && Mix_Playing(c.mixChannel) && Mix_GetChunk(c.mixChannel) == c.chunk;
}

void SdlSound::release(Channel& c) {
    // Freeing a chunk halts every mixer channel still playing it, freeing the music its stream.
    if (c.chunk) Mix_FreeChunk(c.chunk);
    if (c.music) {
        Mix_FreeMusic(c.music);
        // Lets the next sound the worker takes up be streamed again.
        streaming_ = 0;
    }
    c.chunk = nullptr;
    c.music = nullptr;
    c.mixChannel = -1;
}

void SdlSound::sweep() {
    for (auto it = channels_.begin(); it != channels_.end();) {
        // The state is tested first because stillPlaying() is also false for a sound still
        // decoding, which must keep its entry.
        if (it->second.state == State::Playing && !stillPlaying(it->second)) {
            release(it->second);
            it = channels_.erase(it);
        } else {
            ++it;
        }
    }
}

// Holds the mutex throughout except while waiting and while loading a file, so callers are not
// blocked by the disk or the decoder.
void SdlSound::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !decodeQueue_.empty(); });
        if (stopping_) {
            // SDL keeps this thread's error text (a failed decode sets it) until told to let go.
            SDL_TLSCleanup();
            return;
        }
        ChannelId id = decodeQueue_.front();
        decodeQueue_.pop_front();
        auto it = channels_.find(id);
        if (it == channels_.end()) continue;
        // Copied, because stop() may erase the entry while the lock is released.
        const std::string name = it->second.name;
        // The stream is free unless another channel holds it (only this thread starts one).
        const bool stream = streaming_ == 0;
        lock.unlock();

        const std::string path = (std::filesystem::path(contentDir_) / "music" / name).string();
        Mix_Music* music = stream ? Mix_LoadMUS(path.c_str()) : nullptr;
        Mix_Chunk* chunk = stream ? nullptr : Mix_LoadWAV(path.c_str());
        // Fetched at once on this thread: SDL keeps error text per thread, and a later call could
        // replace it.
        std::string error = chunk || music ? std::string() : std::string(Mix_GetError());

        lock.lock();
        // Looked up afresh, as the old iterator may point to an erased entry.
        it = channels_.find(id);
        if (it == channels_.end() || stopping_) {
            // Stopped while it was opened or decoded.
            if (chunk) Mix_FreeChunk(chunk);
            if (music) Mix_FreeMusic(music);
            continue;
        }
        if (!chunk && !music) {
            messages_.push_back("sound undecodable: " + name + ": " + error);
            channels_.erase(it);
            continue;
        }
        if (music) {
            // A channel's loop count is the plays after the first; the stream's, all the plays.
            const int loops = it->second.loops < 0 ? -1 : it->second.loops + 1;
            // For example, loops 0 becomes 1 play and loops 2 becomes 3.
            if (Mix_PlayMusic(music, loops) != 0) {
                messages_.push_back("sound not started: " + name + ": " + Mix_GetError());
                Mix_FreeMusic(music);
                channels_.erase(it);
                continue;
            }
            if (paused_) Mix_PauseMusic();
            it->second.music = music;
            it->second.state = State::Playing;
            streaming_ = id;
            continue;
        }
        // Here the count goes in unchanged: loops 2 gives 3 plays. The -1 asks for the first free
        // mixer channel.
        int mix = Mix_PlayChannel(-1, chunk, it->second.loops);
        if (mix < 0) {
            messages_.push_back("sound not started: " + name + ": " + Mix_GetError());
            Mix_FreeChunk(chunk);
            channels_.erase(it);
            continue;
        }
        if (paused_) Mix_Pause(mix);
        it->second.chunk = chunk;
        it->second.mixChannel = mix;
        it->second.state = State::Playing;
    }
}

// ---- Pages -------------------------------------------------------------------------------

bool SdlPages::open(const std::string& address) {
    if (!isOpenableAddress(address)) {
        log_.write("page refused: " + address);
        return false;
    }
    if (SDL_OpenURL(address.c_str()) != 0) {
        log_.write("page not opened: " + address + ": " + SDL_GetError());
        return false;
    }
    return true;
}

// ---- Adverts -----------------------------------------------------------------------------

void SdlAdverts::initialise(const std::string&) {
    if (demo_) initialised_ = true;
}

void SdlAdverts::requestInterstitial(const std::string&) {
    // A request made before initialise() is dropped, not kept for later.
    if (!demo_ || !initialised_) return;
    // The stand-in "loads" at once and shows as soon as it has loaded, like the real thing.
    queued_.push_back(AdvertNotice::Loaded);
    queued_.push_back(AdvertNotice::Showing);
    // A count, not a flag: two requests need two closeDemo() calls before demoShowing() is false.
    ++showing_;
}

void SdlAdverts::closeDemo() {
    if (showing_ == 0) return;
    --showing_;
    queued_.push_back(AdvertNotice::Closed);
}

void SdlAdverts::pump() {
    std::deque<AdvertNotice> due;
    // Swapped out first, so a listener may request or close an advert while being told; what that
    // queues waits for the next pump().
    due.swap(queued_);
    for (AdvertNotice n : due)
        if (listener_) listener_(n);
}

// ---- Lifecycle ---------------------------------------------------------------------------

namespace {

bool displayMode(SDL_DisplayMode& mode) {
    // The video subsystem must be running before the mode can be asked for; an empty size counts
    // as no display.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
}

}  // namespace

// Asked anew at each call, so a changed display mode shows up in the next answer.
int SdlLifecycle::screenWidth() const {
    SDL_DisplayMode mode{};
    return displayMode(mode) ? mode.w : 1280;
}

int SdlLifecycle::screenHeight() const {
    SDL_DisplayMode mode{};
    return displayMode(mode) ? mode.h : 720;
}

}  // namespace wm
