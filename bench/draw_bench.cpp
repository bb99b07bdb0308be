// Drawing cost: frames per second for thousands of art quads through the software renderer,
// with the art already rasterised, so what is measured is the drawing itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "runtime/clip.h"
#include "runtime/draw.h"
#include "runtime/headless/png_frame.h"
#include "runtime/log.h"
#include "runtime/raster.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "runtime/symbol.h"

namespace {

struct Scene {
    wm::DebugLog log;
    wm::ClassRegistry registry;
    std::shared_ptr<wm::Movie> movie = std::make_shared<wm::Movie>();
    std::unique_ptr<wm::Stage> stage;

    // `kinds` different pictures spread over `n` clips, turned and scaled a little each.
    Scene(int n, int kinds) {
        wm::Services services;
        services.log = &log;
        stage = std::make_unique<wm::Stage>(registry, services, 30);
        static const char* colors[] = {"#3a7d44", "#d9a441", "#4a78b8", "#b84a4a", "#8a5fb0", "#5fb0a8"};
        for (int k = 0; k < kinds; ++k) {
            auto s = std::make_shared<wm::Symbol>();
            s->name = "piece" + std::to_string(k);
            s->movie = movie.get();
            wm::Art a;
            a.kind = k % 2 ? wm::ArtKind::Ellipse : wm::ArtKind::Rect;
            a.radius = 8;
            a.box = {-24, -16, 48, 32};
            a.color = colors[k % 6];
            s->art.push_back(a);
            movie->symbols[s->name] = s;
        }
        for (int i = 0; i < n; ++i) {
            const wm::Symbol* s = movie->symbol("piece" + std::to_string(i % kinds));
            wm::ClipPtr c = stage->instantiate(*s);
            c->setPosition((i * 37) % 1280, (i * 53) % 720);
            c->setRotation((i * 17) % 360);
            c->setScaleX(0.75 + (i % 5) * 0.1);
            c->setScaleY(0.75 + (i % 5) * 0.1);
            c->setAlpha(i % 3 ? 1.0 : 0.6);
            stage->root().addChild(c);
        }
    }
};

void BM_DrawQuadsHeadless(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    wm::CairoRasteriser raster(&scene.log);
    wm::OffscreenFrame frame(raster);
    if (!frame.ok()) {
        state.SkipWithError(frame.error().c_str());
        return;
    }
    frame.draw(scene.stage->root());   // rasterise and upload everything once
    for (auto _ : state) frame.draw(scene.stage->root());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// One picture (quads batch into one call) and six alternating (a texture change per quad).
BENCHMARK(BM_DrawQuadsHeadless)->Args({2000, 1})->Args({2000, 6})->Unit(benchmark::kMillisecond);

void BM_BuildDrawList(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), 6);
    wm::DrawList list;
    for (auto _ : state) {
        wm::buildDrawList(scene.stage->root(), list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_BuildDrawList)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
