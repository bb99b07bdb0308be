// The level-select map on a stand-in shell root: drags, bands and glides between the snap
// points, the level buttons by score, taps against drags, the flight into a level, the blocker,
// the zoom back, the cloud transition, the content checks and what the map looks like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/checker.h"
#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "runtime/tween.h"
#include "shell/map.h"
#include "shell/shell_api.h"
#include "tests/picture_dir.h"

using namespace wm;

namespace {

// The shell root as far as the map sees it: the slot labels it flies to and the children it
// drives. It rests on frame 1 like the real one rests on "map".
const char* kMovie = R"({
  "root": "shell_root",
  "import": ["shell_map.json"],
  "symbols": {
    "shell_root": {
      "class": "wendmoor_shell", "frames": 20,
      "labels": { "map": 1,
        "tutorial_laden": 3, "tutorial_neuladen": 4, "mountains1_laden": 6, "mountains1_neuladen": 7,
        "map3_laden": 9, "map3_neuladen": 10, "map4_laden": 12, "map4_neuladen": 13,
        "map5_laden": 15, "map5_neuladen": 16 },
      "children": [
        { "name": "map", "symbol": "landkarte_69" },
        { "name": "vogel", "symbol": "vogel" },
        { "name": "home_btn", "symbol": "home_stub", "visible": false },
        { "name": "wolken", "symbol": "wolkenberge_97" }
      ]
    },
    "home_stub": { "art": [ { "rect": "#5a3a28", "box": [1180, 20, 80, 80] } ] }
  }
})";

class FakeShell : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
    }
};

constexpr double kSnap[] = {-690, 160, 1030, 1900, 2900};   // the layer's y at "map1".."map5"
const char* const kButtons[] = {"tutorial_btn", "mountains1_btn", "map3_btn", "map4_btn", "map5_btn"};
constexpr int kSettle = 40;   // ticks: a one-second glide is over

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::registerMapClasses(reg);
        reg.add<FakeShell>(shell::kShellClass);
        LoadResult r = parseMovie(kMovie, "map_test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        Services s;
        s.log = &log;
        s.sound = &sound;
        s.pages = &pages;
        s.adverts = &adverts;
        stage = std::make_unique<Stage>(reg, s, movie->fps);
    }

    // Starts the shell with a score and the levels already loaded once in this run; the map
    // then reaches its waiting frame.
    void boot(int score = 0, const std::vector<std::string>& kept = {}) {
        root = stage->instantiate(*movie->root(), "shell");
        root->set("currentScore", score);
        for (const auto& level : kept) root->set(level + "_im_cache", "ja");
        stage->root().addChild(root);
        stage->runDueActions(*root);
        tick(2);
        ASSERT_EQ(layer().currentFrame(), 2);
    }

    // A new stage for the next case of a table.
    void fresh() {
        root.reset();
        stage.reset();
        SetUp();
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) stage->tick();
    }

    Clip& part(Clip& parent, const std::string& name) {
        Clip* c = parent.child(name);
        if (!c) {
            ADD_FAILURE() << parent.path() << " has no `" << name << "`";
            return parent;
        }
        return *c;
    }
    Clip& map() { return part(*root, "map"); }
    Clip& layer() { return part(map(), "maponly"); }
    Clip& button(int level) { return part(layer(), kButtons[level]); }

    static Point centre(const Clip& c) {
        Rect b = c.stageBounds();
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    // A place on the map with no button under it.
    static Point plainMap() { return {220, 560}; }

    // One finger: down, through each vertical offset from the press point (a tick at each),
    // and up at the last one.
    void drag(Point from, const std::vector<double>& offsets) {
        stage->pointerDown(from.x, from.y);
        tick();
        Point at = from;
        for (double dy : offsets) {
            at = {from.x, from.y + dy};
            stage->pointerMove(at.x, at.y);
            tick();
        }
        stage->pointerUp(at.x, at.y);
    }
    void tap(Point p) { drag(p, {}); }

    // From "map1" down to the snap point of level k (0 based), one drag per step.
    void scrollTo(int k) {
        for (int i = 0; i < k; ++i) {
            drag(plainMap(), {150});
            tick(kSettle);
        }
        ASSERT_DOUBLE_EQ(layer().y(), kSnap[k]);
    }

    // Plays until the map layer has entered `frame` (at most `limit` ticks).
    void runLayerTo(int frame, int limit = 400) {
        for (int i = 0; i < limit && layer().currentFrame() != frame; ++i) tick();
        ASSERT_EQ(layer().currentFrame(), frame);
    }

    // Flies into the level of button k from its snap point; the layer ends resting on
    // "gamegeladen".
    void flyInto(int k) {
        scrollTo(k);
        tap(centre(button(k)));
        runLayerTo(layer().labelFrame("gamegeladen"));
    }

    // The shell's return stretch as far as the map is concerned: the clouds zoom out.
    void comeBack() {
        part(*root, "wolken").gotoAndPlay("zoomout");
        runLayerTo(layer().labelFrame("mapgeladen"));
        tick(kSettle);
    }

    bool insideMap(const Clip* c) { return c && map().contains(c); }
    // Whether the map clip has that child and shows it.
    bool mapShows(const char* name) {
        Clip* c = map().child(name);
        return c && c->visible();
    }

    std::shared_ptr<const Movie> movie;
    ClassRegistry reg;
    DebugLog log;
    HeadlessSound sound;
    HeadlessPages pages{log};
    HeadlessAdverts adverts;
    std::unique_ptr<Stage> stage;
    ClipPtr root;
};

// ---- bands and glides --------------------------------------------------------------------------

struct GlideCase {
    const char* name;
    std::vector<std::vector<double>> drags;   // each: the finger's offsets from its press point
    double y;                                 // where the layer ends
    const char* startmap;
};

TEST_F(MapTest, DragsMoveTheMapToTheNextSnapPointOnlyBeyondTheBand) {
    const GlideCase cases[] = {
        {"a drag of 99 leaves the map where the finger left it", {{99}}, -690 + 99, "map1"},
        {"a drag of 100 glides to the next point", {{100}}, 160, "map2"},
        {"a long drag still moves one point only", {{400}}, 160, "map2"},
        {"the next long drag glides on from where a short one left it", {{99}, {100}}, 160, "map2"},
        {"out past the band and back inside is no scroll", {{130, 60}}, -690 + 60, "map1"},
        {"inside the band and then out is a scroll", {{60, 130}}, 160, "map2"},
        {"an upward drag at the first point springs back", {{-100}}, -690, "map1"},
        {"up again from the third point", {{150}, {150}, {-120}}, 160, "map2"},
        {"down to the last point and up one", {{150}, {150}, {150}, {150}, {-150}}, 1900, "map4"},
        {"a downward drag at the last point springs back", {{150}, {150}, {150}, {150}, {100}}, 2900, "map5"},
    };
    for (const GlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        boot();
        for (const auto& offsets : c.drags) {
            drag(plainMap(), offsets);
            tick(kSettle);
        }
        EXPECT_DOUBLE_EQ(layer().y(), c.y);
        EXPECT_DOUBLE_EQ(layer().x(), -50);
        EXPECT_EQ(map().str("startmap"), c.startmap);
        EXPECT_EQ(map().str("mausgedrückt"), "nein");
        EXPECT_EQ(map().str("mausposition"), "nichts");
        // Both controllers agree on the point and rest there.
        for (const char* controller : {"rasterunten", "rasteroben"}) {
            Clip& r = part(layer(), controller);
            EXPECT_EQ(r.currentLabel(), c.startmap) << controller;
            EXPECT_FALSE(r.isPlaying()) << controller;
        }
    }
}

TEST_F(MapTest, BandsSitOneHundredPixelsFromThePressWhilePressedAndFarAwayAfter) {
    boot();
    Point p = plainMap();
    stage->pointerDown(p.x, p.y);
    double pressY = map().mouseY();
    EXPECT_DOUBLE_EQ(part(map(), "obererrand").y(), pressY - 100);
    EXPECT_DOUBLE_EQ(part(map(), "untererrand").y(), pressY + 100);
    EXPECT_EQ(map().str("mausgedrückt"), "ja");

    // Exactly on a band counts as beyond it, in either direction.
    struct Step {
        double dy;
        const char* where;
    };
    for (Step s : {Step{99, "nichts"}, Step{100, "unten"}, Step{-99, "nichts"}, Step{-100, "oben"}, Step{0, "nichts"}}) {
        stage->pointerMove(p.x, p.y + s.dy);
        tick();
        EXPECT_EQ(map().str("mausposition"), s.where) << "offset " << s.dy;
        EXPECT_DOUBLE_EQ(part(map(), "point").y(), pressY + s.dy);
    }
    stage->pointerUp(p.x, p.y);
    EXPECT_DOUBLE_EQ(part(map(), "obererrand").y(), pressY - 10000);
    EXPECT_DOUBLE_EQ(part(map(), "untererrand").y(), pressY + 10000);
}

TEST_F(MapTest, GlidesAndSpringBacksTakeOneSecondOnAQuinticEaseOut) {
    struct Case {
        const char* name;
        int from;        // snap point the drag starts at
        double dy;       // the drag
        double target;   // where the glide ends
    };
    const Case cases[] = {
        {"on to the second point", 0, 120, 160},
        {"springing back at the first point", 0, -120, -690},
        {"springing back at the last point", 4, 120, 2900},
        {"back from the fourth to the third", 3, -120, 1030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        boot();
        scrollTo(c.from);
        drag(plainMap(), {c.dy});
        double released = layer().y();
        EXPECT_DOUBLE_EQ(released, kSnap[c.from] + c.dy);
        // The controller steps on at the next tick and the glide updates from the one after.
        tick(1 + 15);
        EXPECT_NEAR(layer().y(), ease(Ease::QuintOut, 0.5, released, c.target - released, 1), 1e-9);
        EXPECT_DOUBLE_EQ(layer().num("rastentarget"), c.target);
        tick(14);
        EXPECT_NE(layer().y(), c.target);
        tick(1);
        EXPECT_DOUBLE_EQ(layer().y(), c.target);
    }
}

TEST_F(MapTest, AFingerLiftedOffTheMapStillEndsTheDrag) {
    boot();
    // Slides off the side of the picture, where no clip is under the finger when it lifts.
    stage->pointerDown(900, 300);
    tick();
    stage->pointerMove(1500, 460);
    tick();
    stage->pointerUp(1500, 460);
    ASSERT_EQ(stage->hitTest(1500, 460), nullptr);
    tick();
    EXPECT_EQ(map().str("mausgedrückt"), "nein");
    tick(kSettle);
    EXPECT_DOUBLE_EQ(layer().y(), 160);
    EXPECT_DOUBLE_EQ(layer().x(), -50);
    // The layer no longer follows the pointer.
    stage->pointerDown(200, 200);
    stage->pointerMove(200, 260);
    stage->pointerUp(200, 260);
    EXPECT_EQ(stage->dragged(), nullptr);
}

// ---- level buttons -----------------------------------------------------------------------------

TEST_F(MapTest, TheScoreDecidesWhichButtonsAndHowMuchOfTheWorldShow) {
    struct Case {
        int score;
        int open;         // buttons open from the bottom
        int cloudFrame;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        fresh();
        boot(c.score);
        EXPECT_EQ(part(layer(), "wolken").currentFrame(), c.cloudFrame);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(button(k).visible(), k < c.open) << kButtons[k];
            EXPECT_EQ(button(k).currentFrame(), 1) << kButtons[k];
        }
        // A hidden button cannot be tapped: at its snap point the finger finds the map.
        for (int k = 0; k < 5; ++k) {
            if (k > 0) {
                drag(plainMap(), {150});
                tick(kSettle);
            }
            Point at = centre(button(k));
            Clip* hit = stage->hitTest(at.x, at.y);
            EXPECT_EQ(hit == &button(k), k < c.open) << kButtons[k];
            if (k < c.open) continue;
            tap(at);
            tick();
            EXPECT_EQ(layer().currentFrame(), 2) << kButtons[k];
            EXPECT_EQ(layer().str("flugziel"), "nichts") << kButtons[k];
        }
    }
}

// What the map shows of the progress: a mark on each finished level's button, a glow around the
// next one to play, and, while that one is off the screen, a pointer at the edge it lies beyond.
TEST_F(MapTest, FinishedLevelsCarryAMarkAndTheNextOneShinesAndIsPointedAt) {
    struct Case {
        int score;
        int finished;   // buttons marked, from the bottom
        int next;       // the shining one, -1 for none
        // the pointer at the first snap points, bottom up: ' ' none, '^' up, 'v' down
        const char* pointers;
    };
    const Case cases[] = {
        {0, 0, 0, " "},    {1, 0, 0, " "},     {2, 1, 1, "^ "},   {3, 2, 2, "^^ "},
        {4, 3, 3, "^^^ "}, {5, 4, 4, "^^^^ "}, {6, 5, -1, "     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        fresh();
        boot(c.score);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(kButtons[k]);
            Clip* mark = button(k).child("erledigt");
            Clip* glow = button(k).child("schimmer");
            ASSERT_NE(mark, nullptr);
            ASSERT_NE(glow, nullptr);
            EXPECT_EQ(mark->visible(), k < c.finished);
            EXPECT_EQ(glow->visible(), k == c.next);
        }
        const int reachable = static_cast<int>(std::string(c.pointers).size());
        for (int at = 0; at < reachable; ++at) {
            SCOPED_TRACE("at snap point " + std::to_string(at + 1));
            if (at > 0) {
                drag(plainMap(), {150});
                tick(kSettle);
            }
            EXPECT_EQ(mapShows("wegweiser_oben"), c.pointers[at] == '^');
            EXPECT_EQ(mapShows("wegweiser_unten"), c.pointers[at] == 'v');
        }
    }
}

TEST_F(MapTest, ThePointerLeadsBackDownAndLeavesWithTheFlight) {
    boot(2);
    // From the tutorial's point the way to the new level is up; past it, back down.
    EXPECT_TRUE(mapShows("wegweiser_oben"));
    drag(plainMap(), {150});
    tick(kSettle);
    EXPECT_FALSE(mapShows("wegweiser_oben"));
    EXPECT_FALSE(mapShows("wegweiser_unten"));
    drag(plainMap(), {150});
    tick(kSettle);
    ASSERT_DOUBLE_EQ(layer().y(), kSnap[2]);
    EXPECT_TRUE(mapShows("wegweiser_unten"));
    // Back to the tutorial's point and into the tutorial: the pointer does not fly along.
    drag(plainMap(), {-150});
    tick(kSettle);
    drag(plainMap(), {-150});
    tick(kSettle);
    ASSERT_DOUBLE_EQ(layer().y(), kSnap[0]);
    EXPECT_TRUE(mapShows("wegweiser_oben"));
    tap(centre(button(0)));
    runLayerTo(40);
    EXPECT_FALSE(mapShows("wegweiser_oben"));
    EXPECT_FALSE(mapShows("wegweiser_unten"));
}

TEST_F(MapTest, AtEachSnapPointItsLevelsButtonIsInTheMiddleOfTheScreen) {
    boot(6);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(kButtons[k]);
        if (k > 0) {
            drag(plainMap(), {150});
            tick(kSettle);
        }
        ASSERT_DOUBLE_EQ(layer().y(), kSnap[k]);
        Rect b = button(k).stageBounds();
        EXPECT_TRUE(b.contains(640, 360));
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.y + b.h, 720);
        EXPECT_EQ(stage->hitTest(640, 360), &button(k));
    }
}

struct TapCase {
    const char* name;
    std::vector<double> offsets;   // the finger's way from the press on the button
    bool opens;
};

TEST_F(MapTest, ATapOnAButtonOpensItsLevelButADragBeyondTheBandNever) {
    const TapCase cases[] = {
        {"a plain tap", {}, true},
        {"a little slide inside the band", {40}, true},
        {"a drag to the band", {100}, false},
        {"a drag beyond the band", {140}, false},
        {"an upward drag beyond the band", {-140}, false},
        {"beyond the band and back onto the button", {140, 0}, false},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        boot(2);
        scrollTo(1);
        Point on = centre(button(1));
        stage->pointerDown(on.x, on.y);
        tick();
        for (double dy : c.offsets) {
            stage->pointerMove(on.x, on.y + dy);
            tick();
            // Beyond a band every button looks and acts disabled.
            int frame = std::fabs(dy) >= 100 ? 2 : 1;
            for (int k = 0; k < 2; ++k) EXPECT_EQ(button(k).currentFrame(), frame) << kButtons[k];
        }
        double dy = c.offsets.empty() ? 0 : c.offsets.back();
        stage->pointerUp(on.x, on.y + dy);
        tick();
        EXPECT_EQ(layer().str("flugziel"), c.opens ? "mountains1_laden" : "nichts");
        EXPECT_EQ(layer().isPlaying() && layer().currentFrame() >= layer().labelFrame("zoomin"), c.opens);
        tick(kSettle);
        for (int k = 0; k < 2; ++k) EXPECT_EQ(button(k).currentFrame(), 1) << kButtons[k];
    }
}

// ---- the flight into a level ------------------------------------------------------------------

struct FlightCase {
    int button;
    int score;
    std::vector<std::string> kept;   // levels loaded before in this run
    const char* slot;
};

TEST_F(MapTest, TheFlightSendsTheShellToTheLevelsSlotAtFrame134) {
    const FlightCase cases[] = {
        {0, 0, {}, "tutorial_laden"},
        {0, 2, {"tutorial"}, "tutorial_neuladen"},
        {1, 2, {"tutorial"}, "mountains1_laden"},
        {2, 6, {"map3", "map4"}, "map3_neuladen"},
        {3, 4, {"map3"}, "map4_laden"},
        {4, 5, {}, "map5_laden"},
        {4, 6, {"map5"}, "map5_neuladen"},
    };
    for (const FlightCase& c : cases) {
        SCOPED_TRACE(c.slot);
        fresh();
        boot(c.score, c.kept);
        scrollTo(c.button);
        tap(centre(button(c.button)));
        EXPECT_EQ(layer().str("flugziel"), c.slot);
        runLayerTo(133);
        EXPECT_EQ(root->currentFrame(), 1);
        EXPECT_FALSE(part(*root, "home_btn").visible());
        tick();
        ASSERT_EQ(layer().currentFrame(), 134);
        EXPECT_EQ(root->currentFrame(), root->labelFrame(c.slot));
        EXPECT_FALSE(root->isPlaying());
        EXPECT_TRUE(part(*root, "home_btn").visible());
    }
}

TEST_F(MapTest, TheFlightBlocksTapsZoomsElevenfoldAndLeavesTheLevelAlone) {
    boot(2);
    scrollTo(1);
    Clip& block = part(map(), "controlverbot");
    Clip& bird = part(*root, "vogel");
    Clip& clouds = part(*root, "wolken");
    tap(centre(button(1)));
    ASSERT_EQ(layer().currentFrame(), layer().labelFrame("zoomin"));

    for (int frame = layer().currentFrame(); frame < 148; frame = layer().currentFrame()) {
        SCOPED_TRACE("layer frame " + std::to_string(frame));
        Clip* hit = stage->hitTest(640, 360);
        if (frame < 26) {
            EXPECT_EQ(block.currentFrame(), 1);
            EXPECT_EQ(hit, &button(1));
        } else {
            EXPECT_EQ(block.currentFrame(), 2);
            EXPECT_EQ(hit, &block);
            // Another tap now changes nothing.
            stage->pointerDown(640, 360);
            stage->pointerUp(640, 360);
            EXPECT_EQ(layer().str("flugziel"), "mountains1_laden");
        }
        if (frame == 26) {
            EXPECT_EQ(bird.currentLabel(), "fliegtrein");
            EXPECT_TRUE(bird.isPlaying());
        }
        if (frame <= 32) {
            EXPECT_DOUBLE_EQ(map().scaleX(), 1);
        }
        if (frame > 33) {
            EXPECT_GT(map().scaleX(), 1);
            EXPECT_DOUBLE_EQ(map().scaleY(), map().scaleX());
        }
        if (frame < 103) {
            EXPECT_EQ(clouds.currentFrame(), 1);
        }
        if (frame == 103) {
            EXPECT_EQ(clouds.currentFrame(), clouds.labelFrame("zoomin"));
            EXPECT_TRUE(clouds.isPlaying());
        }
        tick();
    }
    // Lands far off the screen are left out of the picture while the map zooms.
    EXPECT_FALSE(part(layer(), "heide").visible());
    EXPECT_TRUE(part(layer(), "berge").visible());
    // Frame 148 went straight on to "gamegeladen".
    ASSERT_EQ(layer().currentLabel(), "gamegeladen");
    EXPECT_FALSE(layer().isPlaying());
    EXPECT_FALSE(map().visible());
    tick(60);
    EXPECT_DOUBLE_EQ(map().scaleX(), 11);
    EXPECT_DOUBLE_EQ(map().scaleY(), 11);
    EXPECT_EQ(clouds.currentFrame(), 102);
    EXPECT_FALSE(clouds.isPlaying());
    // While the level runs the map neither shows nor takes its taps.
    EXPECT_FALSE(insideMap(stage->hitTest(640, 360)));
    EXPECT_FALSE(insideMap(stage->hitTest(100, 650)));
    EXPECT_EQ(layer().currentLabel(), "gamegeladen");
}

TEST_F(MapTest, TheZoomCurveIsAQuadraticEaseInOverFourSeconds) {
    boot();
    tap(centre(button(0)));
    runLayerTo(32);
    std::vector<double> seen;
    for (int i = 0; i < 121; ++i) {
        tick();
        seen.push_back(map().scaleX());
    }
    // The tween starts on the tick after frame 32 and writes every tick.
    for (int i : {0, 29, 59, 89}) EXPECT_NEAR(seen[i], ease(Ease::QuadIn, (i + 1) / 30.0, 1, 10, 4), 1e-9) << i;
    EXPECT_DOUBLE_EQ(seen[119], 11);
}

// ---- the zoom back ----------------------------------------------------------------------------

TEST_F(MapTest, TheZoomBackRestoresScaleOneAtTheSnapPointWhereTheMapWasLeft) {
    boot(2, {"tutorial"});
    flyInto(1);
    // The level is completed meanwhile: the next level opens.
    root->set("currentScore", 3);
    root->set("mountains1_im_cache", "ja");

    Clip& clouds = part(*root, "wolken");
    Clip& bird = part(*root, "vogel");
    clouds.gotoAndPlay("zoomout");
    for (int i = 0; i < 200 && layer().currentFrame() != 248; ++i) {
        // The layer turns back only behind the clouds' thickest frame.
        if (clouds.currentFrame() < 147) {
            EXPECT_EQ(layer().currentLabel(), "gamegeladen");
        }
        tick();
    }
    ASSERT_EQ(layer().currentFrame(), 248);
    EXPECT_EQ(clouds.currentFrame(), 148);
    EXPECT_TRUE(map().visible());
    EXPECT_FALSE(layer().isPlaying());
    EXPECT_EQ(bird.currentLabel(), "fliegtraus");
    EXPECT_EQ(part(map(), "controlverbot").currentFrame(), 1);
    // One second of quadratic ease-out, from eleven to one.
    EXPECT_NEAR(map().scaleX(), ease(Ease::QuadOut, 1 / 30.0, 11, -10, 1), 1e-9);
    tick(28);
    EXPECT_GT(map().scaleX(), 1);
    tick(1);
    EXPECT_DOUBLE_EQ(map().scaleX(), 1);
    EXPECT_DOUBLE_EQ(map().scaleY(), 1);
    EXPECT_DOUBLE_EQ(layer().y(), kSnap[1]);
    EXPECT_EQ(map().str("startmap"), "map2");

    // The map rests for the player again, with what the new score opened and every land.
    tick(kSettle);
    for (const char* land : {"heide", "schnee", "wald", "berge", "wiese"}) EXPECT_TRUE(part(layer(), land).visible()) << land;
    EXPECT_EQ(clouds.currentFrame(), 1);
    EXPECT_FALSE(clouds.isPlaying());
    EXPECT_TRUE(button(2).visible());
    EXPECT_EQ(part(layer(), "wolken").currentFrame(), 3);
    // Scrolling works again and the same level now flies to its reload label.
    drag(plainMap(), {150});
    tick(kSettle);
    EXPECT_DOUBLE_EQ(layer().y(), kSnap[2]);
    drag(plainMap(), {-150});
    tick(kSettle);
    tap(centre(button(1)));
    EXPECT_EQ(layer().str("flugziel"), "mountains1_neuladen");
    runLayerTo(134);
    EXPECT_EQ(root->currentLabel(), "mountains1_neuladen");
    runLayerTo(layer().labelFrame("gamegeladen"));
    tick(kSettle);
    EXPECT_DOUBLE_EQ(map().scaleX(), 11);
}

TEST_F(MapTest, ALevelStartedWithoutAFlightStillZoomsBackToScaleOne) {
    // What the shell does for a level started straight from the command line.
    boot();
    layer().gotoAndStop("gamegeladen");
    EXPECT_FALSE(map().visible());
    comeBack();
    EXPECT_DOUBLE_EQ(map().scaleX(), 1);
    EXPECT_DOUBLE_EQ(map().scaleY(), 1);
    EXPECT_TRUE(map().visible());
    EXPECT_EQ(part(map(), "controlverbot").currentFrame(), 1);
    tap(centre(button(0)));
    EXPECT_EQ(layer().str("flugziel"), "tutorial_laden");
}

TEST_F(MapTest, ATapWhileTheMapStillShrinksBackIsIgnored) {
    boot();
    flyInto(0);
    part(*root, "wolken").gotoAndPlay("zoomout");
    runLayerTo(248);
    tick(5);
    ASSERT_GT(map().scaleX(), 1);
    Point at = centre(button(0));
    tap(at);
    tick();
    EXPECT_EQ(layer().currentFrame(), 248);
    EXPECT_EQ(layer().str("flugziel"), "tutorial_laden");   // still the last flight's
    tick(kSettle);
    tap(centre(button(0)));
    tick();
    EXPECT_TRUE(layer().isPlaying());
}

// ---- content ----------------------------------------------------------------------------------

TEST(MapContent, TheMapLibraryPassesTheContentChecker) {
    ClassRegistry reg;
    registerGameClasses(reg);
    shell::registerMapClasses(reg);
    ContentReport report = checkContentFolder(WM_SOURCE_DIR "/content", reg);
    for (const std::string& p : report.problems)
        if (p.find("shell_map.json") != std::string::npos) ADD_FAILURE() << p;
}

TEST(MapContent, LabelsOutOfPlaceAreReportedWhenTheClipIsSetUp) {
    struct Case {
        const char* symbol;   // a symbol written in the test movie
        const char* needle;   // what the complaint names
    };
    const Case cases[] = {
        {"late_zoomin", "label `zoomin` is on frame 30"},
        {"early_rest", "label `gamegeladen` is on frame 140"},
        {"late_return", "label `zuruckzumap` is on frame 160"},
        {"snap_off", "label `map3` is on frame 19"},
        {"late_clouds", "label `zoomout` is on frame 150"},
    };
    const char* movieText = R"({
      "root": "late_zoomin",
      "symbols": {
        "late_zoomin": { "class": "map_menu_70", "frames": 248,
          "labels": { "zoomin": 30, "gamegeladen": 150, "zuruckzumap": 154, "mapgeladen": 248 } },
        "early_rest": { "class": "map_menu_70", "frames": 248,
          "labels": { "zoomin": 20, "gamegeladen": 140, "zuruckzumap": 154, "mapgeladen": 248 } },
        "late_return": { "class": "map_menu_70", "frames": 248,
          "labels": { "zoomin": 20, "gamegeladen": 150, "zuruckzumap": 160, "mapgeladen": 248 } },
        "snap_off": { "class": "raster_plus_73", "frames": 35,
          "labels": { "map1": 1, "map2": 10, "map3": 19, "map4": 26, "ruckfeder": 27, "map5": 34 } },
        "late_clouds": { "class": "wolkenberge_97", "frames": 190, "labels": { "zoomin": 2, "zoomout": 150 } }
      }
    })";
    LoadResult r = parseMovie(movieText, "labels.json", WM_SOURCE_DIR "/content");
    ASSERT_TRUE(r.movie) << r.error;
    ClassRegistry reg;
    shell::registerMapClasses(reg);
    for (const Case& c : cases) {
        DebugLog log;
        Services s;
        s.log = &log;
        Stage stage(reg, s);
        ClipPtr clip = stage.instantiate(*r.movie->symbol(c.symbol), c.symbol);
        EXPECT_TRUE(log.contains(c.needle)) << c.symbol;
    }
    // The real map says nothing.
    ContentFile real = readContentFile(WM_SOURCE_DIR "/content", "shell_map.json", nullptr, false);
    ASSERT_TRUE(real.movie);
    ASSERT_TRUE(real.errors.empty()) << real.errors.front();
    DebugLog log;
    Services s;
    s.log = &log;
    Stage stage(reg, s);
    for (const char* name : {"map_menu_70", "raster_plus_73", "rasteroben_74", "wolkenberge_97", "landkarte_69"})
        ClipPtr clip = stage.instantiate(*real.movie->symbol(name), name);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// ---- what it looks like -----------------------------------------------------------------------

class MapPicture : public MapTest {
protected:
    wmtest::PictureDir pictures{"map"};
    std::uint32_t shoot(const std::string& file) {
        OffscreenFrame frame(raster);
        EXPECT_TRUE(frame.ok()) << frame.error();
        frame.draw(stage->root());
        EXPECT_TRUE(frame.writePng(pictures.file(file))) << frame.error();
        return frame.pixel(640 - 34, 360 + 4);   // the button's disc, beside its number
    }
    // The cream of the clouds: warm white, brighter than any land.
    static bool cloud(std::uint32_t rgb) {
        int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
        return r > 235 && g > 220 && b > 200;
    }
    static bool orange(std::uint32_t rgb) {
        int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
        return r > 190 && g > 70 && g < 130 && b < 80;
    }
    CairoRasteriser raster;
};

TEST_F(MapPicture, EachOpenLevelsButtonIsDrawnInTheMiddleOfItsLand) {
    boot(6);
    stage->setArtHitTester(&raster);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(kButtons[k]);
        if (k > 0) {
            drag(plainMap(), {150});
            tick(kSettle);
        }
        EXPECT_TRUE(orange(shoot("wendmoor_map_" + std::to_string(k + 1) + ".png")));
    }
}

TEST_F(MapPicture, LandsNotReachedYetLieUnderClouds) {
    struct Case {
        int score;
        int at;            // snap point, 0 based
        bool button;       // the level's button shows in the middle
        bool cloudAbove;   // the top of the screen is cloud
    };
    const Case cases[] = {
        {0, 0, true, true},     // the first land only, clouds beyond it
        {0, 1, false, true},    // the second land is not open yet
        {2, 1, true, true},
        {2, 2, false, true},
        {5, 4, true, true},     // all five open: the recipient's house still waits under clouds
        {6, 4, true, false},    // the game finished: no clouds left
    };
    for (const Case& c : cases) {
        std::string name = "wendmoor_map_score" + std::to_string(c.score) + "_at" + std::to_string(c.at + 1);
        SCOPED_TRACE(name);
        fresh();
        boot(c.score);
        for (int k = 0; k < c.at; ++k) {
            drag(plainMap(), {150});
            tick(kSettle);
        }
        ASSERT_DOUBLE_EQ(layer().y(), kSnap[c.at]);
        OffscreenFrame frame(raster);
        ASSERT_TRUE(frame.ok()) << frame.error();
        frame.draw(stage->root());
        EXPECT_TRUE(frame.writePng(pictures.file(name + ".png"))) << frame.error();
        EXPECT_EQ(orange(frame.pixel(640 - 34, 364)), c.button);
        EXPECT_EQ(cloud(frame.pixel(640, 10)), c.cloudAbove);
        if (!c.button) {
            EXPECT_TRUE(cloud(frame.pixel(640 - 34, 364)));
        }
    }
}

TEST_F(MapPicture, TheFlightPassesThroughCloudsThatHideTheSwitchToTheLevel) {
    boot();
    tap(centre(button(0)));
    runLayerTo(60);
    shoot("wendmoor_flight_60.png");
    runLayerTo(110);
    shoot("wendmoor_flight_110.png");
    runLayerTo(134);
    // The moment the level appears the screen is all cloud.
    EXPECT_TRUE(cloud(shoot("wendmoor_flight_134.png")));
    // And back: the clouds close over the level before the map turns, then open on it.
    runLayerTo(layer().labelFrame("gamegeladen"));
    tick(kSettle);
    Clip& clouds = part(*root, "wolken");
    clouds.gotoAndPlay("zoomout");
    while (clouds.currentFrame() < 147) tick();
    EXPECT_TRUE(cloud(shoot("wendmoor_back_147.png")));
    tick(18);
    shoot("wendmoor_back_165.png");
    tick(kSettle * 2);
    EXPECT_TRUE(orange(shoot("wendmoor_back_rest.png")));
}

}  // namespace
