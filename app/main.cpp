// wendmoor: the game binary. Picks the desktop or the headless platform, runs the shell movie
// at a fixed 30 ticks per second, and writes screenshots and state dumps on request.
#include <SDL.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/app_frame_stats.h"
#include "app/app_runner.h"
#include "runtime/file_store.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/sdl/sdl_services.h"
#include "runtime/sdl/sdl_window.h"
#include "runtime/thread_loader.h"

using namespace wm;

namespace {

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// When the program began, for the time to the first frame.
const double kStarted = secondsNow();

// The cores this process may run on: a container or a phone's big/little split can give it
// fewer than the machine has, and threads beyond them only take turns with the frame's own.
int usableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Shows a stand-in for an interstitial advert while the demo advert service says one is up.
class AdvertStandIn {
public:
    AdvertStandIn(Game& game, SdlAdverts& adverts) : game_(game), adverts_(adverts) {
        Art shade;
        shade.kind = ArtKind::Rect;
        shade.box = {-2000, -2000, 5280, 4720};
        shade.color = "#101820e6";
        Art card;
        card.kind = ArtKind::Rect;
        card.box = {240, 120, 800, 480};
        card.color = "#f4efe6";
        card.radius = 24;
        Art text;
        text.kind = ArtKind::Text;
        text.box = {280, 300, 720, 120};
        text.text = "Advert stand-in\n(tap to close)";
        text.color = "#2b2235";
        text.fontSize = 40;
        text.align = "center";
        movie_ = codeMovie("advert", {shade, card, text});
    }
    void update() {
        bool showing = adverts_.demoShowing();
        if (showing && !clip_) {
            clip_ = game_.stage().instantiate(*movie_->root(), "advert_standin");
            clip_->addPointerHandler(PointerType::Tap, "close", [this](PointerEvent& e) {
                e.consume();
                adverts_.closeDemo();
            });
            game_.stage().root().addChild(clip_);
        } else if (!showing && clip_) {
            game_.stage().root().removeChild(clip_.get());
            clip_.reset();
        }
    }

private:
    Game& game_;
    SdlAdverts& adverts_;
    std::shared_ptr<Movie> movie_;
    ClipPtr clip_;
};

int runDesktop(const Options& o, const std::string& contentDir, const ClassRegistry& reg, DebugLog& log,
               const std::vector<ReplayEvent>& replay, const char* program) {
    std::string why;
    if (!SdlWindow::displayAvailable(&why)) {
        std::fprintf(stderr,
                     "wendmoor: no display to open a window on (%s).\n"
                     "Run it without a window instead, e.g.:\n"
                     "  %s --headless --ticks 90 --screenshot out.png\n",
                     why.c_str(), program);
        return 2;
    }
    std::string dataDir = sdlDataFolder(o.dataDir, log);
    SdlSound sound(contentDir, log);
    FileStoreService store(dataDir, log);
    ThreadLoader loader(contentDir, ThreadLoader::Mode::Desktop);
    SdlPages pages(log);
    SdlAdverts adverts(o.demoAdverts);
    SdlLifecycle lifecycle;
#ifdef __GLIBC__
    // Rasters come and go in sizes of a few hundred kilobytes, from several threads. glibc would
    // raise its mmap threshold after the first is freed and keep the rest in per-thread heaps
    // that never shrink (hundreds of megabytes over a run); a fixed threshold gives them back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 4);
#endif
    // Art is rasterised on threads of its own so that no frame waits for it; their images wait
    // only until they are on the GPU.
    const int rasterThreads = std::clamp(usableCores() - 1, 1, 3);
    CairoRasteriser raster(&log, 32u << 20, rasterThreads);
    SdlWindow window(raster, o.windowWidth, o.windowHeight, o.fullscreen);
    if (!window.ok()) {
        std::fprintf(stderr, "wendmoor: could not open the window: %s\n", window.error().c_str());
        return 2;
    }
    if (!window.showIcon(raster, contentDir)) log.write("no window icon: cannot draw " + contentDir + "/art/icon.svg");

    window.addPadMappings(contentDir, dataDir, log);

    Services s{&log, &sound, &store, &loader, &pages, &adverts, &lifecycle, loadSettings(contentDir, dataDir, log)};

    Game game(reg, s, contentDir);
    game.stage().setArtHitTester(&raster);
    if (game.start() && !o.level.empty() && !game.startInLevel(o.level)) {
        std::fprintf(stderr, "wendmoor: no level called `%s`\n", o.level.c_str());
        return 2;
    }
    AdvertStandIn standIn(game, adverts);

    // Fixed 30 ticks per second; at most a few ticks per frame so a stall does not race the game.
    TickClock clock(1.0 / game.stage().fps(), 4);
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    std::uint64_t last = SDL_GetPerformanceCounter();
    std::size_t next = 0;
    DrawList list, soon;
    ZoneOverlay zones;
    bool held = false;
    std::pair<int, int> heldDrawn{0, 0};   // the window size the held frame was drawn at
    FrameStats stats(kStarted);
    for (;;) {
        const double woke = secondsNow();
        std::uint64_t now = SDL_GetPerformanceCounter();
        const double elapsed = static_cast<double>(now - last) / freq;
        last = now;
        bool quit = false;
        for (const InputEvent& ev : window.poll()) {
            ReplayEvent r;
            r.x = ev.x;
            r.y = ev.y;
            switch (ev.kind) {
                case InputEvent::Kind::Quit: quit = true; continue;
                case InputEvent::Kind::Press: r.kind = ReplayEvent::Kind::Press; break;
                case InputEvent::Kind::Move: r.kind = ReplayEvent::Kind::Move; break;
                case InputEvent::Kind::Release: r.kind = ReplayEvent::Kind::Release; break;
                case InputEvent::Kind::Activate: r.kind = ReplayEvent::Kind::Activate; break;
                case InputEvent::Kind::Deactivate: r.kind = ReplayEvent::Kind::Deactivate; break;
                case InputEvent::Kind::Back: r.kind = ReplayEvent::Kind::Back; break;
                case InputEvent::Kind::KeyDown: r.kind = ReplayEvent::Kind::KeyDown; break;
                case InputEvent::Kind::KeyUp: r.kind = ReplayEvent::Kind::KeyUp; break;
                case InputEvent::Kind::PadDown: r.kind = ReplayEvent::Kind::PadDown; break;
                case InputEvent::Kind::PadUp: r.kind = ReplayEvent::Kind::PadUp; break;
                case InputEvent::Kind::PadAxis: r.kind = ReplayEvent::Kind::PadAxis; break;
                case InputEvent::Kind::PadRemoved: r.kind = ReplayEvent::Kind::PadRemoved; break;
            }
            r.name = ev.name;
            game.handle(r);
        }
        if (quit) break;
        // Minimised or hidden, the game and its music wait where they are until the window is
        // back; the game's own background handling is left to the focus events above. Turned
        // upright, the window shows the card asking to turn it back, and the game waits too.
        const int outW = window.renderer().outputWidth(), outH = window.renderer().outputHeight();
        game.setWindowSize(outW, outH);
        if ((window.away() || game.waitsForLandscape()) != held) {
            held = window.away() || game.waitsForLandscape();
            sound.setPaused(held);
            log.write(held ? "window away or upright: ticks and sound held" : "window back: ticks and sound go on");
            heldDrawn = {0, 0};
        }
        const int due = clock.advance(elapsed, held);
        if (held) {
            // The card is drawn for each size the upright window takes, until its art is ready.
            if (!window.away() && (heldDrawn.first != outW || heldDrawn.second != outH)) {
                buildDrawList(game.stage().root(), list);
                window.draw(list);
                if (window.renderer().lastFrameComplete()) heldDrawn = {outW, outH};
            }
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        if (due == 0) {
            // A frame is drawn and presented once per tick: until the next one, nothing changes.
            // Sleeping here also keeps the loop from spinning where vsync does not hold it.
            const double wait = clock.untilNext();
            SDL_Delay(static_cast<Uint32>(std::clamp(wait * 1000, 1.0, 100.0)));
            continue;
        }
        stats.begin(woke);
        for (int ran = 0; ran < due; ++ran) {
            std::uint64_t t = game.stage().tickCount() + 1;
            while (next < replay.size() && replay[next].tick <= t) game.handle(replay[next++]);
            sound.pump();
            game.step();
            standIn.update();
            if (o.ticks >= 0 && static_cast<long long>(game.stage().tickCount()) >= o.ticks) break;
        }
        if (o.ticks >= 0 && static_cast<long long>(game.stage().tickCount()) >= o.ticks) break;
        stats.ticked(secondsNow());
        stats.ran(static_cast<long long>(game.stage().tickCount()), secondsNow(), processCpuSeconds());
        buildDrawList(game.stage().root(), list);
        if (o.showZones) zones.append(game.stage().root(), list);
        // What is hidden now (a screen about to come up) is rasterised ahead while there is room.
        buildHiddenList(game.stage().root(), soon);
        if (!window.draw(list, &soon)) {
            // Nothing changed: the window still shows this frame, on time.
            stats.unchanged(secondsNow());
            continue;
        }
        const Renderer::Uploads& up = window.renderer().lastFrameUploads();
        stats.presented(secondsNow(), static_cast<long long>(game.stage().tickCount()), up.seconds * 1000, up.bytes,
                        window.lastPresentSeconds() * 1000);
        if (window.renderer().lastFrameComplete()) stats.complete(secondsNow());
        stats.held(window.renderer().textureBytes(), raster.cachedBytes());
    }
    if (!o.frameStats.empty()) {
        const std::string text = stats.summary(static_cast<long long>(game.stage().tickCount()));
        if (o.frameStats == "-") {
            std::fputs(text.c_str(), stdout);
        } else if (std::ofstream out(o.frameStats); out) {
            out << text;
        } else {
            std::fprintf(stderr, "wendmoor: cannot write %s\n", o.frameStats.c_str());
        }
    }
    // The screenshot at the end shows the sharp picture, whatever the threads have made.
    raster.setWaiting(true);
    return finishRun(game, o, raster);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options o;
    std::string error;
    if (!parseOptions(args, o, error)) {
        std::fprintf(stderr, "wendmoor: %s\n\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (o.help) {
        std::cout << usage();
        return 0;
    }
    if (o.version) {
        std::cout << "wendmoor " WM_VERSION "\n";
        return 0;
    }
    // Without --content the movies are found from where the program itself is, so an installed
    // game starts from any folder (a menu entry's is the home folder) and a build from its tree.
    std::string contentDir = o.contentDir;
    if (contentDir.empty()) {
        char* base = SDL_GetBasePath();
        const std::string programDir = base ? base : "";
        SDL_free(base);
        contentDir = findContentDir(programDir);
        if (contentDir.empty()) {
            std::fprintf(stderr,
                         "wendmoor: cannot find the game's content: neither %scontent nor %s../share/wendmoor "
                         "holds shell.json (give the folder with --content DIR)\n",
                         programDir.c_str(), programDir.c_str());
            return 2;
        }
    }

    DebugLog log;
    std::FILE* logFile = nullptr;
    if (o.log == "-") {
        log.setSink(stderr);
    } else if (!o.log.empty()) {
        logFile = std::fopen(o.log.c_str(), "w");
        if (!logFile) {
            std::fprintf(stderr, "wendmoor: cannot write the log file %s\n", o.log.c_str());
            return 2;
        }
        log.setSink(logFile);
    }

    std::vector<ReplayEvent> replay;
    if (!o.replay.empty()) {
        std::string text;
        if (!readFile(o.replay, text)) {
            std::fprintf(stderr, "wendmoor: cannot read the replay %s\n", o.replay.c_str());
            return 2;
        }
        if (!parseReplay(text, replay, error)) {
            std::fprintf(stderr, "wendmoor: %s: %s\n", o.replay.c_str(), error.c_str());
            return 2;
        }
    }

    ClassRegistry reg;
    registerGameClasses(reg);

    int rc = o.headless ? runHeadless(o, contentDir, reg, log, replay) : runDesktop(o, contentDir, reg, log, replay, argv[0]);
    log.setSink(nullptr);
    if (logFile) std::fclose(logFile);
    return rc;
}
