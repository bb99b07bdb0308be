#pragma once
// A level inside a small shell for the tests of the level goals: the real shell root (it asks
// for adverts and saves the progress), its level-up clip, a stand-in success screen and menu,
// and a level movie that each test file writes. Everything sits at the stage's origin, so world
// and stage coordinates agree.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "level/level_root.h"
#include "objects/goals/control_lock.h"
#include "objects/goals/delivery.h"
#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/menus.h"
#include "shell/shell_root.h"

namespace goaltest {

// Stands in for the clips of other parts of the game: rests on frame 1 until played.
class Resting : public wm::Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
    }
};

// The shell's store, kept in memory: what a forced write put there.
class MemoryStore : public wm::Store {
public:
    explicit MemoryStore(std::map<std::string, int32_t>& disk) : disk_(disk), values_(disk) {}
    std::optional<int32_t> get(const std::string& key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }
    void put(const std::string& key, int32_t value) override { values_[key] = value; }
    bool flush() override {
        disk_ = values_;
        return true;
    }
    std::size_t sizeBytes() const override { return 16; }

private:
    std::map<std::string, int32_t>& disk_;
    std::map<std::string, int32_t> values_;
};

class MemoryStores : public wm::StoreService {
public:
    std::unique_ptr<wm::Store> open(const std::string&) override { return std::make_unique<MemoryStore>(disk); }
    std::map<std::string, int32_t> disk;
};

// The shell around the level, whose root symbol is `level`. The level-up clip is the shell's
// own; the in-level menu and the success screen rest until played unless a test asks for the
// shell's own (`shellScreens`). The level-up clip's labels are the shell's layout.
inline const char* kShellSymbols = R"(
    "shell": { "class": "wendmoor_shell", "children": [
      { "name": "levelLoader", "symbol": "loader" },
      { "name": "home_btn", "symbol": "menu" },
      { "name": "levelup", "symbol": "levelup" },
      { "name": "success", "symbol": "screen" } ] },
    "loader": { "children": [ { "name": "level", "symbol": "level" } ] },
    "levelup": { "class": "levelup_100", "frames": 67, "labels": {
      "map2stop": 8, "map3": 10, "map3stop": 25, "map4": 27, "map4stop": 38,
      "map5": 40, "map5stop": 53, "map6": 55, "map6stop": 66 } },
    "controlverbot": { "class": "controlverbot_226", "frames": 2, "labels": { "aus": 1, "an": 2 } },
    "mark": { "input": false },
    "schatten": { "input": false, "art": [ { "rect": "#00000040", "box": [-20, -8, 40, 16] } ] },
    "knopf": { "art": [ { "rect": "#808080", "box": [-50, -50, 100, 100] } ] },
    "ruht3": { "class": "ruht", "frames": 3 },
)";

inline const char* kStandInScreens = R"(
    "menu": { "class": "ruht", "frames": 3, "labels": { "ausblenden": 2, "einblenden": 3 },
      "art": [ { "rect": "#445566", "box": [1180, 20, 80, 80] } ] },
    "screen": { "class": "ruht", "frames": 10 },
)";

// The shell's in-level menu and success screen with the frames their classes act on.
inline const char* kShellScreens = R"(
    "menu": { "class": "menu_btn_108", "frames": 165, "labels": { "ausblenden": 123, "einblenden": 145 },
      "art": [ { "rect": "#445566", "box": [1180, 20, 80, 80] } ] },
    "screen": { "class": "success_102", "frames": 267, "children": [
      { "name": "blase", "symbol": "screen_bubble" }, { "name": "map_btn2", "symbol": "knopf" } ] },
    "screen_bubble": { "class": "sucessblase_106", "frames": 74 },
)";

class GoalsTest : public ::testing::Test {
protected:
    GoalsTest() {
        wm::shell::registerShellClasses(registry);
        wm::shell::registerMenuClasses(registry);
        wm::level::registerLevelClasses(registry);
        wm::goals::registerLockClasses(registry);
        wm::goals::registerGoalClasses(registry);
        registry.add<Resting>("ruht");
    }

    // Builds the shell with the level `levelSymbols` in it and starts both: the level root's
    // frame 1 and every first frame below it run, the shell's progress is loaded.
    void load(const std::string& levelSymbols, bool shellScreens = false) {
        std::string text = std::string("{ \"root\": \"shell\", \"symbols\": {") + kShellSymbols +
                           (shellScreens ? kShellScreens : kStandInScreens) + levelSymbols + "} }";
        wm::LoadResult r = wm::parseMovie(text, "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        stage.reset();
        log.clear();
        wm::Services s;
        s.log = &log;
        s.sound = &sound;
        s.store = &stores;
        s.adverts = &adverts;
        s.settings.advertUnitId = "unit-under-test";
        stage = std::make_unique<wm::Stage>(registry, s, 30);
        wm::ClipPtr clip = stage->instantiate(*movie->root(), "shell");
        stage->root().addChild(clip);
        stage->runDueActions(*clip);
        shell = clip.get();
        auto* shellRoot = dynamic_cast<wm::shell::ShellRoot*>(shell);
        ASSERT_NE(shellRoot, nullptr);
        shellRoot->init();
        level = shell->child("levelLoader")->child("level");
        ASSERT_NE(level, nullptr);
    }

    // A clip by its path of instance names from the level root ("appcam/app/chara").
    wm::Clip& at(const std::string& path) {
        wm::Clip* c = level ? level->descendant(path) : nullptr;
        if (!c) ADD_FAILURE() << "no clip at " << path;
        return c ? *c : *level;
    }
    wm::Clip& world() { return at("appcam/app"); }
    // The first child of `parent` whose class is `className` (for unnamed clips).
    wm::Clip* byClass(wm::Clip& parent, const std::string& className) {
        for (auto& c : parent.children())
            if (c->className() == className) return c.get();
        return nullptr;
    }

    const std::string& word(const std::string& field) { return level->str(field); }
    void moveShadow(double x, double y) { level->clipRef("schatten")->setPosition(x, y); }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    // Ticks until `done` holds; fails after `limit` ticks.
    bool tickUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    // Ticks until `clip` shows `frame` (entered by playing or by a jump).
    bool runTo(wm::Clip& clip, int frame, int limit = 400) {
        return tickUntil([&] { return clip.currentFrame() == frame; }, limit);
    }

    // The middle of a clip's stage bounds: where a finger would tap it.
    wm::Point middle(const wm::Clip& c) {
        wm::Rect b = c.stageBounds();
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    void tapOn(const wm::Clip& c) {
        wm::Point p = middle(c);
        stage->pointerDown(p.x, p.y);
        stage->pointerUp(p.x, p.y);
    }
    int logCount(const std::string& line) const {
        int n = 0;
        for (const auto& l : log.lines())
            if (l == line) ++n;
        return n;
    }

    wm::ClassRegistry registry;
    wm::DebugLog log;
    wm::HeadlessSound sound;
    wm::HeadlessAdverts adverts;
    MemoryStores stores;
    std::shared_ptr<const wm::Movie> movie;
    std::unique_ptr<wm::Stage> stage;
    wm::Clip* shell = nullptr;
    wm::Clip* level = nullptr;
};

}  // namespace goaltest
