#pragma once
// A small level for the tests of walls, stoppers and zones: a tutorial level root over a camera
// and world clip with the character, its shadow and the stopper box, plus whatever test clips a
// case places in the world. All sit at the stage's origin, so world and stage coordinates agree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "level/level_root.h"
#include "level/walls.h"
#include "runtime/content.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wmtest {

// The test clips' symbols. Collision areas are rects around each clip's own origin:
//   left wall covers x -100..0, right wall 0..100, upper wall y -100..0, lower wall 0..100
//   (each over -1000..1000 on the other axis); stoppers, land and death zones a square of
//   half-size 50; respawn points a square of half-size 30. The shadow and the stopper box are
//   20 x 10 around their position.
inline const char* kGroundSymbols = R"(
    "level": { "class": "level_tutorial", "frames": 5, "children": [
      { "name": "appcam", "symbol": "appcam" },
      { "name": "gameover", "symbol": "gameover" } ] },
    "appcam": { "children": [ { "name": "app", "symbol": "world" } ] },
    "gameover": { "frames": 40 },
    "body": { "art": [ { "rect": "#20202080", "box": [-10, -5, 20, 10] } ] },
    "plain": {},

    "linkswand": { "class": "linkswand_77", "frames": 9,
      "children": [ { "name": "hitwandlinks", "symbol": "area_links" } ] },
    "rechtswand": { "class": "rechtswand_71", "frames": 9,
      "children": [ { "name": "hitwandrechts", "symbol": "area_rechts" } ] },
    "obenwand": { "class": "obenwand_73", "frames": 9,
      "children": [ { "name": "hitwandoben", "symbol": "area_oben" } ] },
    "untenwand": { "class": "untenwand_75", "frames": 9,
      "children": [ { "name": "hitwandunten", "symbol": "area_unten" } ] },
    // A left wall whose area reaches 28 px into the walkable side.
    "linkswand_breit": { "class": "linkswand_77", "frames": 9,
      "children": [ { "name": "hitwandlinks", "symbol": "area_links_breit" } ] },
    "area_links": { "frames": 2, "art": [ { "rect": "#ff000080", "box": [-100, -1000, 100, 2000] } ] },
    "area_rechts": { "frames": 2, "art": [ { "rect": "#ff000080", "box": [0, -1000, 100, 2000] } ] },
    "area_oben": { "frames": 2, "art": [ { "rect": "#ff000080", "box": [-1000, -100, 2000, 100] } ] },
    "area_unten": { "frames": 2, "art": [ { "rect": "#ff000080", "box": [-1000, 0, 2000, 100] } ] },
    "area_links_breit": { "frames": 2, "art": [ { "rect": "#ff000080", "box": [-100, -1000, 128, 2000] } ] },

    "stopper_links": { "class": "abstopper_oben_40", "frames": 2,
      "art": [ { "rect": "#0000ff80", "box": [-50, -50, 100, 100] } ] },
    "stopper_rechts": { "class": "rechtshit_41", "frames": 2,
      "art": [ { "rect": "#0000ff80", "box": [-50, -50, 100, 100] } ] },
    "stopper_unten": { "class": "hittestuntendruber_43", "frames": 2,
      "art": [ { "rect": "#0000ff80", "box": [-50, -50, 100, 100] } ] },
    "stopper_oben": { "class": "oben_hit_drüberspringen_42", "frames": 2,
      "art": [ { "rect": "#0000ff80", "box": [-50, -50, 100, 100] } ] },

    "landzone": { "class": "hitTest_Land_156", "frames": 2,
      "art": [ { "rect": "#00ff0080", "box": [-50, -50, 100, 100] } ] },
    "deathzone": { "class": "hitTest_dead_157", "frames": 8,
      "children": [ { "name": "hittot", "symbol": "area_tot" } ] },
    "area_tot": { "frames": 2, "art": [ { "rect": "#00000080", "box": [-50, -50, 100, 100] } ] },
    "respawn155": { "class": "respawn_point_155", "frames": 8,
      "art": [ { "rect": "#ffff0080", "box": [-30, -30, 60, 60] } ] },
    "respawn127": { "class": "respawn_point_127", "frames": 8,
      "art": [ { "rect": "#ffff0080", "box": [-30, -30, 60, 60] } ] },
    "fall": { "class": "totfallen_animation_137", "frames": 61 }
)";

// A test clip placed in the world clip.
struct Placed {
    std::string name, symbol;
    double x = 0, y = 0;
};

class GroundTest : public ::testing::Test {
protected:
    GroundTest() {
        wm::level::registerLevelClasses(registry);
        wm::level::registerWallClasses(registry);
    }

    // Builds and starts the level (its frame-1 actions run) with the character, shadow and
    // stopper box at (sx, sy) and `placed` in the world, above them.
    void load(const std::vector<Placed>& placed, double sx, double sy) {
        auto num = [](double v) { return std::to_string(v); };
        std::string at = "\"x\": " + num(sx) + ", \"y\": " + num(sy);
        std::string kids = "{ \"name\": \"schatten\", \"symbol\": \"body\", " + at + " }," +
                           "{ \"name\": \"abstopper\", \"symbol\": \"body\", " + at + " }," +
                           "{ \"name\": \"chara\", \"symbol\": \"plain\", " + at + " }," +
                           "{ \"name\": \"staub\", \"symbol\": \"plain\" }," +
                           "{ \"name\": \"kamera\", \"symbol\": \"plain\" }," +
                           "{ \"name\": \"kameraziel\", \"symbol\": \"plain\" }," +
                           "{ \"name\": \"empfanger\", \"symbol\": \"plain\", \"x\": 5000 }";
        for (const Placed& p : placed)
            kids += ", { \"name\": \"" + p.name + "\", \"symbol\": \"" + p.symbol + "\", \"x\": " + num(p.x) +
                    ", \"y\": " + num(p.y) + " }";
        std::string text = std::string("{ \"root\": \"level\", \"symbols\": {") + kGroundSymbols +
                           ", \"world\": { \"children\": [" + kids + "] } } }";
        wm::LoadResult r = wm::parseMovie(text, "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        wm::Services services;
        services.log = &log;
        stage = std::make_unique<wm::Stage>(registry, services, 30);
        wm::ClipPtr clip = stage->instantiate(*movie->root(), "level");
        stage->root().addChild(clip);
        stage->runDueActions(*clip);
        root = clip.get();
        // The game-over sequence waits on its first frame until a fall starts it.
        root->child("gameover")->gotoAndStop(1);
    }

    wm::Clip& world() { return *root->child("appcam")->child("app"); }
    wm::Clip& in(const std::string& name) {
        wm::Clip* c = world().child(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    wm::Clip& chara() { return in("chara"); }
    wm::Clip& shadow() { return in("schatten"); }
    // Moves the character and its shadow together, as a walk step does.
    void moveTo(double x, double y) {
        chara().setPosition(x, y);
        shadow().setPosition(x, y);
    }
    // Places a test clip in the world by code, its frame-1 actions run: its handlers come after
    // everything registered so far.
    wm::Clip& spawn(const std::string& symbol, const std::string& name, double x, double y) {
        const wm::Symbol* s = movie->symbol(symbol);
        EXPECT_NE(s, nullptr) << symbol;
        wm::ClipPtr c = stage->instantiate(*s, name);
        c->setPosition(x, y);
        world().addChild(c);
        stage->runDueActions(*c);
        return *c;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) stage->tick();
    }

    std::shared_ptr<const wm::Movie> movie;
    wm::DebugLog log;
    wm::ClassRegistry registry;
    std::unique_ptr<wm::Stage> stage;
    wm::Clip* root = nullptr;
};

}  // namespace wmtest
