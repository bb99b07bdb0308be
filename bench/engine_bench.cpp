// The clip engine's cost per tick: many looping clips with a tick handler each, and a depth sort
// of one container's children by y, as the world layer does every tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "runtime/symbol.h"

namespace {

// A movie built in code: one 20-frame looping symbol with a little art.
struct BenchMovie {
    std::shared_ptr<wm::Movie> movie = std::make_shared<wm::Movie>();
    wm::Symbol& symbol(const std::string& name, int frames, const std::string& cls = "") {
        auto s = std::make_shared<wm::Symbol>();
        s->name = name;
        s->frames = frames;
        s->className = cls;
        s->movie = movie.get();
        wm::Art a;
        a.kind = wm::ArtKind::Ellipse;
        a.box = {-10, -10, 20, 20};
        a.color = "#3a7d44";
        s->art.push_back(a);
        movie->symbols[name] = s;
        return *s;
    }
};

// What a typical level object does: a tick handler that moves it, and a check frame on its loop.
class Looper : public wm::Clip {
public:
    void setup() override {
        addTickHandler("walk", [this] {
            double nx = x() + 1.5;
            setX(nx > 1280 ? 0 : nx);
        });
        onFrame(10, [this] { set("checks", num("checks") + 1); });
    }
};

struct World {
    wm::DebugLog log;
    wm::ClassRegistry registry;
    std::unique_ptr<wm::Stage> stage;
    BenchMovie content;
    World() {
        registry.add<Looper>("looper");
        wm::Services services;
        services.log = &log;
        stage = std::make_unique<wm::Stage>(registry, services, 30);
    }
};

void BM_TickLoopingClips(benchmark::State& state) {
    World w;
    const wm::Symbol& looper = w.content.symbol("looper", 20, "looper");
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        wm::ClipPtr c = w.stage->instantiate(looper, "looper" + std::to_string(i));
        c->setPosition((i % 50) * 25.0, (i / 50) * 18.0);
        w.stage->root().addChild(c);
    }
    w.stage->runDueActions(w.stage->root());
    for (auto _ : state) w.stage->tick();
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickLoopingClips)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_DepthSortChildren(benchmark::State& state) {
    World w;
    const wm::Symbol& thing = w.content.symbol("thing", 1);
    wm::ClipPtr worldClip = w.stage->createContainer("world");
    w.stage->root().addChild(worldClip);
    wm::Clip* world = worldClip.get();
    const int n = static_cast<int>(state.range(0));
    std::vector<wm::Clip*> things;
    for (int i = 0; i < n; ++i) {
        wm::ClipPtr c = w.stage->instantiate(thing, "thing" + std::to_string(i));
        c->setPosition((i * 37) % 1280, (i * 53) % 720);
        world->addChild(c);
        things.push_back(c.get());
    }
    // Everything drifts up and down, so the order really changes from tick to tick.
    long tick = 0;
    world->addTickHandler("drift", [&] {
        ++tick;
        for (std::size_t i = 0; i < things.size(); ++i)
            things[i]->setY(360 + 300 * std::sin(0.05 * tick + 0.7 * static_cast<double>(i)));
    });
    world->addTickHandler("depthsort", [&] {
        world->sortChildren([](const wm::Clip& a, const wm::Clip& b) { return a.y() < b.y(); });
    });
    w.stage->runDueActions(w.stage->root());
    for (auto _ : state) w.stage->tick();
    state.SetComplexityN(n);
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The scale table: the sort's cost should grow as n log n, not with the square of n.
BENCHMARK(BM_DepthSortChildren)->RangeMultiplier(2)->Range(256, 4096)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace
