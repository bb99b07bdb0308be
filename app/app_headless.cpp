// The headless platform: recorded services, a temporary data folder, a fixed number of ticks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_runner.h"
#include "runtime/file_store.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/thread_loader.h"

namespace wm {

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A folder of its own for a headless run without --data-dir, so that runs do not see each
// other's progress and a replay gives the same result every time.
struct TempFolder {
    std::string path;
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wendmoor-XXXXXX").string();
        if (char* p = mkdtemp(tmpl.data())) path = p;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

HeadlessPlatform::HeadlessPlatform(const std::string& content, const std::string& data, DebugLog& l)
    : log(l),
      contentDir(content),
      dataDir(data),
      store(data, l),
      loader(content, ThreadLoader::Mode::Deterministic),
      pages(l),
      raster(&l) {}

Services HeadlessPlatform::services() {
    return Services{&log, &sound, &store, &loader, &pages, &adverts, &lifecycle, loadSettings(contentDir, dataDir, log)};
}

// What both platforms do at the end of a run.
int finishRun(Game& game, const Options& o, Rasteriser& raster) {
    int rc = 0;
    if (!o.screenshot.empty()) {
        OffscreenFrame frame(raster, o.windowWidth, o.windowHeight);
        DrawList list = buildDrawList(game.stage().root());
        ZoneOverlay zones;
        if (o.showZones) zones.append(game.stage().root(), list);
        bool ok = frame.ok();
        if (ok) {
            frame.draw(list);
            ok = frame.writePng(o.screenshot);
        }
        if (!ok) {
            std::fprintf(stderr, "wendmoor: could not write %s: %s\n", o.screenshot.c_str(), frame.error().c_str());
            rc = 1;
        }
    }
    if (!o.dumpState.empty() && !writeFile(o.dumpState, game.dumpState())) {
        std::fprintf(stderr, "wendmoor: could not write %s\n", o.dumpState.c_str());
        rc = 1;
    }
    return rc;
}

int runHeadless(const Options& o, const std::string& contentDir, const ClassRegistry& reg, DebugLog& log,
                const std::vector<ReplayEvent>& replay, std::string* dump) {
    TempFolder temp;
    std::string dataDir = o.dataDir.empty() ? temp.path : o.dataDir;
    HeadlessPlatform platform(contentDir, dataDir, log);
    platform.lifecycle.setResolution(o.windowWidth, o.windowHeight);
    Services s = platform.services();

    Game game(reg, s, contentDir);
    game.stage().setArtHitTester(&platform.raster);
    const bool started = game.start();
    if (!started) std::fprintf(stderr, "wendmoor: %s\n", game.error().c_str());
    // The run is drawn in a window of --window's size: its controls keep to that window's edges.
    game.setWindowSize(o.windowWidth, o.windowHeight);
    if (started && !o.level.empty() && !game.startInLevel(o.level)) {
        std::fprintf(stderr, "wendmoor: no level called `%s`\n", o.level.c_str());
        return 2;
    }

    long long ticks = o.ticks;
    if (ticks < 0) ticks = replay.empty() ? 90 : static_cast<long long>(replay.back().tick) + 30;
    std::size_t next = 0;
    for (long long t = 1; t <= ticks; ++t) {
        while (next < replay.size() && replay[next].tick <= static_cast<std::uint64_t>(t)) game.handle(replay[next++]);
        game.step();
    }
    if (dump) *dump = game.dumpState();
    // The screenshot and the dump still show what went wrong; the exit code says it did.
    const int rc = finishRun(game, o, platform.raster);
    const std::string levelError = game.levelError();
    if (!levelError.empty()) std::fprintf(stderr, "wendmoor: %s\n", levelError.c_str());
    return started && levelError.empty() ? rc : 1;
}


}  // namespace wm
