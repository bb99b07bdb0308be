#pragma once
// A level with the three feeding objectives side by side, on the walking level of walk_fixture.h
// (its controls and lock are the real ones): the pig at (1000, 500), the fire at (2000, 500) and
// the beaver at (3000, 500), which has a frame past its last stage as a culled object would.
// Each zone reaches 150 px to either side and 50 px up and down, its button 250 px above. The
// world holds what the objectives move and play, and the kind wrappers `frucht1`, `frucht2`,
// `objekt1` .. `objekt3`, each with a stand-in carryable `objekt`. World and stage coordinates
// agree.
#include <gtest/gtest.h>

#include <string>

#include "objects/carrying/creatures.h"
#include "objects/carrying/feeding.h"
#include "objects/goals/obstacles.h"
#include "walk_fixture.h"

namespace feedtest {

using wm::Clip;

// Stands in for the carryables: lies on frame 1, retired on "standby".
class StandInCarryable : public wm::Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            set("objekt_wird_getragen", "nein");
            set("objektzustand", "liegt");
        });
    }
};

// Rests on frame 1 until it is sent elsewhere.
class Resting : public wm::Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
    }
};

inline const char* kFeedingWorld = R"(
  { "name": "pig", "symbol": "pig", "x": 1000, "y": 500 },
  { "name": "fire", "symbol": "fire", "x": 2000, "y": 500 },
  { "name": "beaver", "symbol": "beaver", "x": 3000, "y": 500 },
  { "name": "sperre", "symbol": "marker", "x": 1150, "y": 500 },
  { "name": "schwein_wandoben", "symbol": "marker", "x": 1150, "y": 470 },
  { "name": "schwein_wandunten", "symbol": "marker", "x": 1150, "y": 530 },
  { "name": "eisbrucke", "symbol": "bridge", "x": 2300, "y": 500 },
  { "name": "eisbrucke_abgrund", "symbol": "marker", "x": 2300, "y": 500 },
  { "name": "baum", "symbol": "tree", "x": 3300, "y": 500 },
  { "name": "abgrund2", "symbol": "marker", "x": 3500, "y": 500 },
  { "name": "frucht1", "symbol": "kind", "x": 600, "y": 600 },
  { "name": "frucht2", "symbol": "kind", "x": 700, "y": 600 },
  { "name": "objekt1", "symbol": "kind", "x": 1600, "y": 600 },
  { "name": "objekt2", "symbol": "kind", "x": 1700, "y": 600 },
  { "name": "objekt3", "symbol": "kind", "x": 1800, "y": 600 }
)";

inline const char* kFeedingSymbols = R"(
  "kind": { "children": [ { "name": "objekt", "symbol": "carryable" } ] },
  "carryable": { "class": "stand_in_carryable", "frames": 3, "labels": { "standby": 3 } },
  "button": { "frames": 2, "labels": { "verschwindet": 1, "erscheint": 2 },
    "art": [ { "rect": "#ffffff", "box": [-40, -40, 80, 80], "frames": [2, 2] } ] },
  "pigzone": { "class": "schwein_interaktion_137", "frames": 2,
    "art": [ { "rect": "#ffff0040", "box": [-150, -50, 300, 100] } ],
    "children": [ { "name": "interaktion", "symbol": "button", "y": -250 } ] },
  "woodzone": { "class": "schwein_interaktion_99", "frames": 2,
    "art": [ { "rect": "#ffff0040", "box": [-150, -50, 300, 100] } ],
    "children": [ { "name": "interaktion", "symbol": "button", "y": -250 } ] },
  "two": { "class": "ruht", "frames": 2 },

  "pig": { "class": "schwein_groß_127", "frames": 3, "children": [
    { "name": "objekt", "symbol": "two" },
    { "name": "schwein_interaktion", "symbol": "pigzone" },
    { "name": "plop", "symbol": "pigplop" },
    { "name": "frisst", "symbol": "eating", "frames": [2, 2] },
    { "name": "laeuft", "symbol": "walkoff", "frames": [3, 3] } ] },
  "pigplop": { "class": "plop_schwain_138", "frames": 10 },
  "eating": { "class": "schwein_frisst_animation_139", "frames": 140,
    "children": [ { "name": "kopf", "symbol": "head" } ] },
  "head": { "frames": 3 },
  "walkoff": { "class": "schwein_läuft_animation_140", "frames": 520,
    "children": [ { "name": "lauf", "symbol": "walkcycle" } ] },
  "walkcycle": { "class": "schweinlaufen_ani_141", "children": [
    { "name": "fus1", "symbol": "leg" }, { "name": "fus2", "symbol": "leg" },
    { "name": "fus3", "symbol": "leg" }, { "name": "fus4", "symbol": "leg" },
    { "name": "kopf", "symbol": "leg" } ] },
  "leg": { "frames": 80 },

  "fire": { "class": "schwein_groß_92", "frames": 4, "children": [
    { "name": "schwein_interaktion", "symbol": "woodzone" },
    { "name": "feuer", "symbol": "flames", "frames": [2, 2], "x": 10, "y": -20 },
    { "name": "flamme", "symbol": "flames", "frames": [3, 4], "x": 10, "y": -20 } ] },
  "flames": { "frames": 30, "children": [ { "name": "feuer", "symbol": "flames_mid" } ] },
  "flames_mid": { "children": [ { "name": "feuer", "symbol": "flames_in" } ] },
  "flames_in": { "children": [
    { "name": "plop", "symbol": "flameplop" },
    { "name": "flame", "symbol": "two" },
    { "name": "schein", "symbol": "two" } ] },
  "flameplop": { "class": "plop_animated_obj_97", "frames": 8 },
  "bridge": { "children": [ { "name": "eisbrocken", "symbol": "chunk" } ] },
  "chunk": { "class": "brocken_fallen_36", "frames": 260 },

  "beaver": { "class": "schwein_groß_82", "frames": 4, "labels": { "plop": 4 }, "children": [
    { "name": "schwein_interaktion", "symbol": "woodzone" },
    { "name": "biber", "symbol": "biber" } ] },
  "biber": { "class": "bieber_play_83", "frames": 650,
    "children": [ { "name": "stand", "symbol": "beaverstand", "frames": [1, 1] } ] },
  "beaverstand": { "class": "abschnitt_schleife", "frames": 80, "labels": { "stand": 1, "knabbern": 41 } },
  "tree": { "class": "bär_1_94", "frames": 280 },
)";

// Where each objective stands, its button's place and the kind it takes.
struct Objective {
    const char* name;
    double x, y;
    const char* wants;
};
inline const Objective kPig{"pig", 1000, 500, "apfelgelb"};
inline const Objective kFire{"fire", 2000, 500, "holz"};
inline const Objective kBeaver{"beaver", 3000, 500, "holz"};

class FeedingLevel : public walktest::LevelTest {
protected:
    void registerMore(wm::ClassRegistry& reg) override {
        wm::carrying::registerFeedingClasses(reg);
        wm::carrying::registerCreatureClasses(reg);
        wm::goals::registerObstacleClasses(reg);
        reg.add<StandInCarryable>("stand_in_carryable");
        reg.add<Resting>("ruht");
    }
    void SetUp() override { boot(withWorld(kFeedingWorld, kFeedingSymbols)); }

    // What the checker and the class's own setup say of a symbol `probe` placed beside the
    // feeding symbols (and `more` symbols): the problems, one a line.
    std::string problemsOf(const std::string& probe, const std::string& more = "") {
        std::string text = std::string(R"({ "root": "probe", "symbols": {)") + kFeedingSymbols + more +
                           R"("probe": )" + probe + "} }";
        wm::LoadResult r = wm::parseMovie(text, "test.json", WM_SOURCE_DIR "/content");
        EXPECT_TRUE(r.movie) << r.error;
        if (!r.movie) return r.error;
        std::string problems;
        for (const auto& p : registry->check(*r.movie->root())) problems += p + "\n";
        log.clear();
        wm::ClipPtr made = stage->instantiate(*r.movie->root(), "probe");
        for (const auto& l : log.lines()) problems += l + "\n";
        return problems;
    }
    Clip& objective(const Objective& o) { return w(o.name); }
    Clip& feedButton(const Objective& o) { return w(std::string(o.name) + "/schwein_interaktion/interaktion"); }
    bool buttonShown(const Objective& o) { return feedButton(o).currentLabel() == "erscheint"; }

    void standIn(const Objective& o) { standAt(o.x, o.y); }
    // The character holds the carryable of `wrapper` as a carried object.
    void carry(const char* wrapper, const char* kind) {
        root().set("charatraegt", kind);
        root().set("charazustand", "tragen");
        Clip& c = w(std::string(wrapper) + "/objekt");
        c.set("objekt_wird_getragen", "ja");
        c.set("objektzustand", "wirdgetragen");
    }
    // A finger's tap on the feeding button where it is drawn.
    void tapButton(const Objective& o) {
        wm::Rect b = feedButton(o).stageBounds();
        double x = o.x, y = o.y - 250;
        if (!b.empty()) x = b.x + b.w / 2, y = b.y + b.h / 2;
        press(x, y);
        release(x, y);
    }
    // One delivery, as a player makes it: the character stands in the zone with `wrapper`'s
    // object in its hands and taps the button once it shows.
    void deliver(const Objective& o, const char* wrapper) {
        standIn(o);
        carry(wrapper, o.wants);
        ticks(1);
        ASSERT_TRUE(buttonShown(o)) << o.name;
        tapButton(o);
    }
};

}  // namespace feedtest
