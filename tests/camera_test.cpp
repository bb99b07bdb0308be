// The camera clip, the world clip's camera step and depth sort, the parallax tiles, the y-sort
// pacer and the tutorial world's tip triggers.
#include <cmath>
#include <set>

#include "world_fixture.h"

namespace wmtest {
namespace {

using wm::Clip;

// A level whose camera clip holds a far layer, a near layer, the world and the particles. Tiles
// are 500 px wide. The character stands at (300, 500); camera point and target at the origin.
const char* kCameraLevel = R"({
  "root": "lv",
  "symbols": {
    "lv": { "class": "level_map5", "frames": 5, "children": [
      { "name": "appcam", "symbol": "cam", "frames": [1, 5] },
      { "name": "tutorial", "symbol": "tip" } ] },
    "tip": { "class": "halt", "frames": 13 },
    "cam": { "class": "app_kamera_13", "frames": 85, "labels": { "standby": 61 }, "children": [
      { "name": "bg2", "symbol": "far" },
      { "name": "bg1", "symbol": "near" },
      { "name": "app", "symbol": "world" },
      { "name": "particle", "symbol": "particles" } ] },
    "far": { "children": [ { "name": "bg1", "symbol": "holder" }, { "name": "bg2", "symbol": "holder" } ] },
    "near": { "class": "background1_17", "frames": 2,
      "children": [ { "name": "bg1", "symbol": "holder" }, { "name": "bg2", "symbol": "holder" } ] },
    "holder": { "children": [ { "name": "bg1", "symbol": "tile" } ] },
    "tile": { "art": [ { "rect": "#88aa66", "box": [0, 0, 500, 300] } ] },
    "particles": { "class": "halt", "frames": 4 },
    "world": { "class": "@WORLD@", "frames": 15, "children": [
      { "name": "schatten", "symbol": "shadow" },
      { "name": "abstopper", "symbol": "dot" },
      { "name": "staub", "symbol": "dot" },
      { "name": "chara", "symbol": "chara", "x": 300, "y": 500 },
      { "name": "kamera", "symbol": "dot" },
      { "name": "kameraziel", "symbol": "dot" },
      { "name": "empfanger", "symbol": "dot", "x": 900, "y": 450 }
      @EXTRA@ ] },
    "shadow": { "art": [ { "ellipse": "#00000040", "box": [-40, -10, 80, 20] } ] },
    "dot": {},
    "chara": { "class": "halt", "frames": 2, "labels": { "standby": 2 } },
    "pacer": { "class": "y_sort__172", "frames": 8, "labels": { "standby": 8 } },
    "trigger2": { "class": "halt", "frames": 2, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 1] } ] },
    "trigger5": { "class": "halt", "frames": 5, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 4] } ] },
    "trigger6": { "class": "halt", "frames": 6, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 5] } ] },
    "trigger7": { "class": "halt", "frames": 7, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 6] } ] },
    "trigger8": { "class": "halt", "frames": 8, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 7] } ] },
    "trigger9": { "class": "halt", "frames": 9, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 8] } ] },
    "trigger10": { "class": "halt", "frames": 10, "art": [ { "rect": "#ffff00", "box": [-50, -50, 100, 100], "frames": [1, 9] } ] }
  }
})";

// The tutorial's triggers in a row along y = 2000, 1000 px apart; tut5 and tut6 overlap.
const char* kTriggers = R"(,
      { "name": "tut2", "symbol": "trigger2", "x": 1000, "y": 2000 },
      { "name": "tut5", "symbol": "trigger5", "x": 2000, "y": 2000 },
      { "name": "tut6", "symbol": "trigger6", "x": 2080, "y": 2000 },
      { "name": "tut7", "symbol": "trigger7", "x": 4000, "y": 2000 },
      { "name": "tut8", "symbol": "trigger8", "x": 5000, "y": 2000 },
      { "name": "tut9", "symbol": "trigger9", "x": 6000, "y": 2000 },
      { "name": "tut10", "symbol": "trigger10", "x": 7000, "y": 2000 })";

class CameraTest : public WorldTest {
protected:
    // Fills the level's two placeholders. `extra` continues the world's child list, so it has to
    // be empty or start with a comma, as `kTriggers` and `kRocks` do.
    void start(const std::string& worldClass = "landscape_21", const std::string& extra = "") {
        startLevel(fill(kCameraLevel, {{"WORLD", worldClass}, {"EXTRA", extra}}));
    }
    Clip& point() { return at("appcam/app/kamera"); }
    Clip& target() { return at("appcam/app/kameraziel"); }
    double distance() { return std::hypot(target().x() - point().x(), target().y() - point().y()); }
};

TEST_F(CameraTest, WorldFrameOneSetsUpTheCameraAndLogs) {
    start();
    Clip& w = world();
    EXPECT_EQ(w.currentFrame(), 1);
    EXPECT_FALSE(w.isPlaying());
    EXPECT_EQ(w.num("camgeschwindigkeit"), 20);
    EXPECT_EQ(w.clipRef("kameraobjekt"), &w);
    EXPECT_EQ(w.clipRef("background1"), &at("appcam/bg1"));
    EXPECT_EQ(w.clipRef("background2"), &at("appcam/bg2"));
    // The character faces right and its shadow stands under it.
    EXPECT_EQ(at("appcam/app/chara").scaleX(), -1);
    // The content leaves the shadow at the origin, so finding it at (300, 500) shows that the
    // world's first frame moved it there.
    EXPECT_EQ(at("appcam/app/schatten").x(), 300);
    EXPECT_EQ(at("appcam/app/schatten").y(), 500);
    EXPECT_TRUE(w.hasTickHandler("verschiebung"));
    EXPECT_TRUE(w.hasTickHandler("bewegen_kamera"));
    EXPECT_FALSE(w.hasTickHandler("tutorial2"));
    ASSERT_TRUE(logged("auf_dem_ersten_bild"));
    EXPECT_LT(logIndex("auf_dem_ersten_bild"), logIndex("verschiebung"));
}

// The step is the remaining distance divided by `camgeschwindigkeit`, which is 20: 200 / 20 = 10
// on the first tick. Each tick leaves 95 percent, so 200 * 0.95^44 is about 20.9 and 200 * 0.95^45
// about 19.9, which is why the distance falls below 20 on the 45th tick.
TEST_F(CameraTest, CameraClosesFivePercentOfTheDistancePerTick) {
    start();
    target().setPosition(200, 0);
    ticks(1);
    EXPECT_DOUBLE_EQ(point().x(), 10);
    ticks(43);
    EXPECT_GT(distance(), 20) << "44 ticks";
    ticks(1);
    EXPECT_LE(distance(), 20) << "45 ticks";
    EXPECT_GT(distance(), 0) << "the camera never snaps onto its target";
}

TEST_F(CameraTest, SlowDivisorClosesUnderOnePercentPerTick) {
    start();
    // Set after `start`, since the field holds 20 once the world's first frame has run. With 120
    // the same division gives 1200 / 120 = 10 and -600 / 120 = -5, so both axes use one divisor.
    world().set("camgeschwindigkeit", 120);
    target().setPosition(1200, -600);
    ticks(1);
    EXPECT_DOUBLE_EQ(point().x(), 10);
    EXPECT_DOUBLE_EQ(point().y(), -5);
}

TEST_F(CameraTest, WorldAndLayersFollowTheCameraPoint) {
    start();
    target().setPosition(400, -120);
    ticks(1);
    // The camera point is now at (20, -6).
    EXPECT_DOUBLE_EQ(world().x(), -20);
    EXPECT_DOUBLE_EQ(world().y(), 6);
    struct Layer {
        const char* path;
        double x, y;
    };
    // The world moves by the whole camera offset the other way, the near layer `bg1` by half of it
    // and the far layer `bg2` by a quarter. From (20, -6) that makes -20, -10 and -5 across and 6,
    // 3 and 1.5 down, to which the layers add fixed heights of -350 and -400.
    const Layer layers[] = {
        {"appcam/bg1/bg1", -10, 3 - 350},  {"appcam/bg1/bg2", -10, 3 - 350},
        {"appcam/bg2/bg1", -5, 1.5 - 400}, {"appcam/bg2/bg2", -5, 1.5 - 400},
    };
    for (const Layer& l : layers) {
        SCOPED_TRACE(l.path);
        EXPECT_DOUBLE_EQ(at(l.path).x(), l.x);
        EXPECT_DOUBLE_EQ(at(l.path).y(), l.y);
    }
}

TEST_F(CameraTest, CameraOnItsTargetMovesNothing) {
    start();
    // The odd position is a marker. Camera point and target both stand at the origin, so a step
    // that placed the world without first checking for a distance would put it back to 0 and wipe
    // the marker.
    world().setPosition(77, 33);
    ticks(3);
    EXPECT_EQ(world().x(), 77);
    EXPECT_EQ(world().y(), 33);
    EXPECT_EQ(point().x(), 0);
}

TEST_F(CameraTest, CameraClipOpensAndShowsItsParticles) {
    start();
    Clip& cam = at("appcam");
    Clip& particle = at("appcam/particle");
    EXPECT_TRUE(cam.hasTickHandler("standbyprufung_appcam"));
    EXPECT_FALSE(particle.visible());
    // Each layer's second tile starts one tile width to the right of its first.
    EXPECT_EQ(at("appcam/bg2/bg2/bg1").x(), 500);
    EXPECT_EQ(at("appcam/bg2/bg1/bg1").x(), 0);
    // One tick is one frame, so 58 ticks lead from frame 1 to 59, the last frame before the clip
    // stops and the particles show.
    ticks(58);
    EXPECT_EQ(cam.currentFrame(), 59);
    EXPECT_FALSE(particle.visible());
    ticks(1);
    EXPECT_EQ(cam.currentFrame(), 60);
    EXPECT_FALSE(cam.isPlaying());
    EXPECT_TRUE(particle.visible());
    EXPECT_TRUE(particle.isPlaying());
    ticks(10);
    EXPECT_EQ(cam.currentFrame(), 60);
}

TEST_F(CameraTest, LeavingRunsTheUnloadFramesOfCameraAndWorld) {
    start("landscape_25", kTriggers);
    ticks(70);   // the camera clip rests on frame 60
    leave();
    ticks(30);
    Clip& cam = at("appcam");
    Clip& w = world();
    EXPECT_EQ(cam.currentFrame(), 85);
    EXPECT_FALSE(cam.isPlaying());
    EXPECT_EQ(w.currentFrame(), 15);
    EXPECT_FALSE(w.isPlaying());
    for (const char* h : {"verschiebung", "bewegen_kamera", "tutorial2"}) EXPECT_FALSE(w.hasTickHandler(h)) << h;
    EXPECT_FALSE(cam.hasTickHandler("standbyprufung_appcam"));

    // The unload goes inwards and back out: the camera clip reaches its standby first, the world
    // then passes its own unload frames, and the camera clip reports itself unloaded last.
    const char* order[] = {"appcam_auf_standby", "app_entlädt_2.Bild", "app_entladen", "appcam_entladen"};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        ASSERT_TRUE(logged(order[i])) << order[i];
        if (i > 0) {
            EXPECT_LT(logIndex(order[i - 1]), logIndex(order[i])) << order[i];
        }
    }

    // Nothing follows the target any more, and the triggers are dead.
    double px = point().x();
    // Both baits are set: the target is far off, and the shadow is put on `tut2` at (1000, 2000).
    // A handler left behind would move the camera point or open tip 2.
    target().setPosition(5000, 0);
    at("appcam/app/schatten").setPosition(1000, 2000);
    ticks(3);
    EXPECT_EQ(point().x(), px);
    EXPECT_EQ(at("tutorial").currentFrame(), 1);
}

// ---- depth sort -----------------------------------------------------------------------------

const char* kRocks = R"(,
      { "symbol": "dot", "y": 700 },
      { "name": "stein", "symbol": "dot", "y": 100 },
      { "symbol": "dot", "y": 450 })";

bool sortedByY(const Clip& w) {
    for (std::size_t i = 1; i < w.numChildren(); ++i)
        if (w.childAt(i - 1)->y() > w.childAt(i)->y()) return false;
    return true;
}

TEST_F(CameraTest, DepthSortOrdersEveryChildByY) {
    start("landscape_21", kRocks);
    Clip& w = world();
    // The clips are compared by address: the sort may change their order but must not drop or
    // replace one.
    std::set<Clip*> before;
    for (auto& c : w.children()) before.insert(c.get());
    ticks(1);
    EXPECT_TRUE(sortedByY(w));
    std::set<Clip*> after;
    for (auto& c : w.children()) after.insert(c.get());
    EXPECT_EQ(before, after);

    Clip& chara = at("appcam/app/chara");
    // A later child is drawn over an earlier one, so a larger y brings a clip to the front. At
    // 10000 the character goes to the end of the list, at -10000 to index 0.
    chara.setY(10000);
    ticks(1);
    EXPECT_EQ(w.childAt(w.numChildren() - 1), &chara);
    chara.setY(-10000);
    ticks(1);
    EXPECT_EQ(w.childAt(0), &chara);
    EXPECT_TRUE(sortedByY(w));
}

TEST_F(CameraTest, PacerLetsTheSortRunOneTickInSix) {
    struct Case {
        const char* name;
        std::string extra;
        std::set<int> sortedTicks;
    };
    std::set<int> everyTick;
    for (int t = 1; t <= 18; ++t) everyTick.insert(t);
    // Without a pacer the sort runs on each of the 18 ticks. With one, its handler is registered
    // again once per round of the pacer, which gives ticks 6, 12 and 18.
    const Case cases[] = {
        {"without a pacer", "", everyTick},
        {"with a pacer", R"(, { "name": "ysort", "symbol": "pacer" })", {6, 12, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start("landscape_21", kRocks + c.extra);
        Clip& w = world();
        Clip& chara = at("appcam/app/chara");
        chara.setY(10000);
        std::set<int> sorted;
        for (int t = 1; t <= 18; ++t) {
            // The character's y belongs at the end, so moving it to index 0 undoes the sort before
            // each tick. Finding it last afterwards proves that the sort ran in that tick and not
            // in an earlier one.
            w.setChildIndex(&chara, 0);
            ticks(1);
            if (w.childAt(w.numChildren() - 1) == &chara) sorted.insert(t);
        }
        EXPECT_EQ(sorted, c.sortedTicks);
    }
}

TEST_F(CameraTest, PacerStopsOnStandby) {
    start("landscape_21", R"(, { "name": "ysort", "symbol": "pacer" })");
    ticks(4);   // the pacer on frame 5, about to register the sort again
    // Leaving at this moment is the hard case: if the pacer simply played on, it would put
    // `verschiebung` back on a world that is taking it off. It has to end on its standby frame 8
    // without doing so.
    leave();
    ticks(12);
    Clip& pacer = at("appcam/app/ysort");
    EXPECT_EQ(pacer.currentFrame(), 8);
    EXPECT_FALSE(pacer.isPlaying());
    EXPECT_FALSE(pacer.hasTickHandler("standby_ysort"));
    EXPECT_FALSE(world().hasTickHandler("verschiebung"));
}

// ---- parallax tiles -------------------------------------------------------------------------

TEST(ParallaxTiles, LeapfrogAsTheLayerScrolls) {
    const double w = 500;
    struct Case {
        double scrolled, a, b;   // in tile widths
    };
    // The leading tile stands on even places and the trailing one on odd places, side by side:
    // scrolled by 3.5 widths, the tiles at 4 and 3 span 3 to 5. The first jump needs more than one
    // width (1 gives 0, 1.001 gives 2), while the later ones come on the exact width (3 gives 4).
    // Far out, at 25, the pair stays at 10 and 9.
    const Case cases[] = {
        {-0.5, 0, 1}, {0, 0, 1},    {1, 0, 1},    {1.001, 2, 1}, {1.999, 2, 1}, {2, 2, 3},
        {2.999, 2, 3}, {3, 4, 3},   {3.5, 4, 3},  {4, 4, 5},     {5, 6, 5},     {6, 6, 7},
        {7, 8, 7},     {8, 8, 9},   {8.999, 8, 9}, {9, 10, 9},   {25, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scrolled);
        EXPECT_DOUBLE_EQ(wm::level::leadingTileX(c.scrolled * w, w), c.a * w);
        EXPECT_DOUBLE_EQ(wm::level::trailingTileX(c.scrolled * w, w), c.b * w);
    }
}

TEST_F(CameraTest, NearLayerPlacesItsTilesOnFrameTwo) {
    start();
    Clip& near = at("appcam/bg1");
    struct Case {
        double scrolled, a, b;   // pixels
    };
    // A tile is 500 px wide, so 3100 px is 6.2 widths: the leading tile is at 6 * 500 = 3000 and
    // the trailing one at 7 * 500 = 3500. At exactly 500 the first jump is not yet due.
    const Case cases[] = {{500, 0, 500}, {1000, 1000, 1500}, {3100, 3000, 3500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scrolled);
        // The layer scrolls to the left, so a holder's x is the negative of the distance. The
        // camera rests on its target in this test and therefore does not overwrite it.
        for (const char* h : {"bg1", "bg2"}) near.child(h)->setX(-c.scrolled);
        ticks(2);   // passes frame 2 once
        EXPECT_EQ(at("appcam/bg1/bg1/bg1").x(), c.a);
        EXPECT_EQ(at("appcam/bg1/bg2/bg1").x(), c.b);
    }
}

// ---- tutorial triggers ----------------------------------------------------------------------

TEST_F(CameraTest, EachTutorialTriggerOpensItsTipOnce) {
    struct Case {
        const char* trigger;
        double x;
        int tip;
        const char* chart;
    };
    // `tut5` and `tut6` overlap and have a test of their own. The number in a trigger's name is
    // also the frame of its tip. Of these five, `tut8` alone changes `tutorialchart`; the others
    // leave it at "1".
    const Case cases[] = {
        {"tut2", 1000, 2, "1"}, {"tut7", 4000, 7, "1"}, {"tut8", 5000, 8, "8"},
        {"tut9", 6000, 9, "1"}, {"tut10", 7000, 10, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        start("landscape_25", kTriggers);
        Clip& tip = at("tutorial");
        Clip& trigger = at(std::string("appcam/app/") + c.trigger);
        at("appcam/app/schatten").setPosition(c.x, 2000);
        ticks(1);
        EXPECT_EQ(tip.currentFrame(), c.tip);
        EXPECT_FALSE(tip.isPlaying());
        // A fired trigger goes to its own last frame, where its symbol draws nothing: `trigger8`
        // has art on frames 1 to 7 of 8. Without art there is no area to hit, and this is what
        // keeps it from firing twice.
        EXPECT_EQ(trigger.currentFrame(), c.tip);
        EXPECT_FALSE(trigger.isPlaying());
        EXPECT_EQ(root->str("tutorialchart"), c.chart);

        // Standing on it further changes nothing: the fired trigger holds no area.
        tip.gotoAndStop(1);
        root->set("tutorialchart", "1");
        ticks(3);
        EXPECT_EQ(tip.currentFrame(), 1);
        EXPECT_EQ(root->str("tutorialchart"), "1");
    }
}

TEST_F(CameraTest, LaterTriggerDecidesTheTipWhenSeveralOverlap) {
    start("landscape_25", kTriggers);
    // At x = 2040 the shadow is inside both triggers: `tut5` spans 1950 to 2050 and `tut6` 2030 to
    // 2130. Both fire in the same tick, and as each sends the tip to its own frame, the one
    // handled last decides.
    at("appcam/app/schatten").setPosition(2040, 2000);
    ticks(1);
    EXPECT_EQ(at("tutorial").currentFrame(), 6);
    EXPECT_EQ(at("appcam/app/tut5").currentFrame(), 5);
    EXPECT_EQ(at("appcam/app/tut6").currentFrame(), 6);
}

TEST_F(CameraTest, OtherWorldsHaveNoTutorialTriggers) {
    // The content holds the same triggers as in the tutorial world, so the world's class alone
    // makes the difference. `tut8` is the one to stand on because it would change the chart as
    // well as the tip.
    start("landscape_21", kTriggers);
    at("appcam/app/schatten").setPosition(5000, 2000);
    ticks(2);
    EXPECT_EQ(at("tutorial").currentFrame(), 1);
    EXPECT_EQ(at("appcam/app/tut8").currentFrame(), 1);
    EXPECT_EQ(root->str("tutorialchart"), "1");
}

// ---- what the classes need of their content ---------------------------------------------------

TEST(CameraClassNeeds, TheCheckerFlagsWhatTheCodeReachesButTheContentLacks) {
    const std::string camKids = R"([ { "name": "app", "symbol": "x" }, { "name": "bg1", "symbol": "x" },)"
                                R"( { "name": "bg2", "symbol": "x" }, { "name": "particle", "symbol": "x" } ])";
    const std::string worldKids =
        R"({ "name": "chara", "symbol": "x" }, { "name": "schatten", "symbol": "x" }, { "name": "abstopper", "symbol": "x" },
           { "name": "staub", "symbol": "x" }, { "name": "kamera", "symbol": "x" }, { "name": "kameraziel", "symbol": "x" },
           { "name": "empfanger", "symbol": "x" })";
    std::string triggers;
    for (const char* t : {"tut2", "tut5", "tut6", "tut7", "tut8", "tut9", "tut10"})
        triggers += std::string(R"(, { "name": ")") + t + R"(", "symbol": "x" })";
    // Removes the first match of `piece`. If the text no longer holds it, the test fails and the
    // probe stays whole; erasing at `npos` would throw instead. The match is exact, so a piece has
    // to include its comma and spaces.
    auto without = [](std::string text, const std::string& piece) {
        std::size_t at = text.find(piece);
        EXPECT_NE(at, std::string::npos) << piece;
        return at == std::string::npos ? text : text.erase(at, piece.size());
    };
    struct Case {
        const char* what;
        std::string probe;
        const char* problem;   // part of the complaint; "" for none
    };
    // The faulty camera and world probes each differ from a whole one in a single point, such as
    // 84 frames for 85, so the complaint can be traced to that point. The whole probes expect no
    // complaint, which shows that the checker is not too strict. In the near layer `bg2` exists
    // but is gone on frame 2, so presence is checked for the frame where the code needs it.
    const Case cases[] = {
        {"a whole camera clip",
         R"({ "class": "app_kamera_13", "frames": 85, "labels": { "standby": 61 }, "children": )" + camKids + "}", ""},
        {"a camera clip without particles",
         R"({ "class": "app_kamera_13", "frames": 85, "labels": { "standby": 61 }, "children": )" +
             without(camKids, R"(, { "name": "particle", "symbol": "x" } )") + "}",
         "`particle`"},
        {"a camera clip without its standby label",
         R"({ "class": "app_kamera_13", "frames": 85, "children": )" + camKids + "}", "`standby`"},
        {"a camera clip that ends before its unload frame",
         R"({ "class": "app_kamera_13", "frames": 84, "labels": { "standby": 61 }, "children": )" + camKids + "}",
         "at least 85 frames"},
        {"a whole world", R"({ "class": "landscape_21", "frames": 15, "children": [ )" + worldKids + "] }", ""},
        {"a world without its camera point",
         R"({ "class": "landscape_20", "frames": 15, "children": [ )" +
             without(worldKids, R"({ "name": "kamera", "symbol": "x" }, )") + "] }",
         "`kamera`"},
        {"a world that ends before its unload frame",
         R"({ "class": "landscape_21", "frames": 14, "children": [ )" + worldKids + "] }", "at least 15 frames"},
        {"the tutorial world with its triggers",
         R"({ "class": "landscape_25", "frames": 15, "children": [ )" + worldKids + triggers + "] }", ""},
        {"the tutorial world without tut8",
         R"({ "class": "landscape_25", "frames": 15, "children": [ )" + worldKids +
             without(triggers, R"(, { "name": "tut8", "symbol": "x" })") + "] }",
         "`tut8`"},
        {"a near layer whose second holder leaves on frame 2",
         R"({ "class": "background1_17", "frames": 2, "children": [ { "name": "bg1", "symbol": "x" },
              { "name": "bg2", "symbol": "x", "frames": [1, 1] } ] })",
         "`bg2` on frame 2"},
        {"a pacer without its standby label", R"({ "class": "y_sort__172", "frames": 8 })", "`standby`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectProblem(c.probe, c.problem);
    }
}

}  // namespace
}  // namespace wmtest
