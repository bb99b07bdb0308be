// One tick of each level, headless, without drawing: the game started straight in the level
// through the shell, settled for a few seconds, then ticked.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/app_runner.h"

namespace {

void BM_LevelTick(benchmark::State& state, const char* level) {
    std::string dataDir = (std::filesystem::temp_directory_path() / "wendmoor-bench").string();
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    wm::ClassRegistry reg;
    wm::registerGameClasses(reg);
    wm::DebugLog log;
    std::string contentDir = WM_SOURCE_DIR "/content";
    {
        wm::HeadlessPlatform platform(contentDir, dataDir, log);
        wm::Game game(reg, platform.services(), contentDir);
        game.stage().setArtHitTester(&platform.raster);
        if (!game.start() || !game.startInLevel(level)) {
            state.SkipWithError("the level did not start");
            return;
        }
        for (int i = 0; i < 300; ++i) game.step();   // past the intro flight's start
        for (auto _ : state) game.step();
        state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(dataDir);
}

BENCHMARK_CAPTURE(BM_LevelTick, tutorial, "tutorial")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LevelTick, mountains1, "mountains1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LevelTick, map3, "map3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LevelTick, map4, "map4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LevelTick, map5, "map5")->Unit(benchmark::kMicrosecond);

}  // namespace
