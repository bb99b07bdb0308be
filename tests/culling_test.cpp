// Proximity culling: each scenery class switches its culled part by the plop rule on its check
// frame, keeps its full form under the telescope where marked, and rests once the level is left.
#include <set>
#include <vector>

#include "level/culling.h"
#include "world_fixture.h"

namespace wmtest {
namespace {

using wm::Clip;

// One scenery class in one level movie, as the design's table has it.
struct Scenery {
    const char* cls;
    const char* level;   // the movie the symbol is read from
    double factor;
    const char* part;
    int check;
    int loop;
    std::set<int> stops;
    bool toFrame3;
    bool telescope;
};

const std::vector<Scenery>& sceneryTable() {
    static const std::vector<Scenery> rows = {
        {"hills2_28", "map5", 4, "hills", 1, 10, {2, 4, 6, 8, 10}, true, true},
        {"hills2_28", "map4", 2, "hills", 1, 10, {2, 4, 6, 8, 10}, true, true},
        // Placed in a level with no row of its own, it behaves as in map5.
        {"hills2_28", "tutorial", 4, "hills", 1, 10, {2, 4, 6, 8, 10}, true, true},
        {"hills3_25", "map5", 3, "hills", 1, 10, {2, 4, 6, 8, 10}, true, false},
        {"hills4_27", "map5", 2, "hills", 1, 10, {2, 4, 6, 8, 10}, true, false},
        {"hills4_28", "map3", 2.5, "hills", 1, 10, {2, 4, 6, 8, 10}, true, false},
        {"landmasse_23", "map5", 3.5, "objekt", 1, 10, {2, 4, 6, 8, 10}, true, false},
        {"felswand_90", "mountains1", 2, "objekt", 1, 10, {2, 4, 6, 8, 10}, true, false},
        {"wandunten_berge_92", "mountains1", 2.5, "objekt", 1, 10, {2, 4, 6, 8, 10}, true, false},
        {"wall_gros_79", "mountains1", 2.5, "objekt", 7, 10, {2, 4, 6, 8, 10}, true, false},
        {"brücke_37", "mountains1", 1.5, "objekt", 7, 10, {1, 3, 5, 8, 10}, true, false},
        {"steinbrücke_34", "map4", 2, "objekt", 6, 9, {1, 3, 5, 7, 9}, true, false},
        {"felswand2_32", "map4", 2, "objekt", 1, 4, {2, 4}, true, false},
        {"kleiner_stein_32", "map5", 1, "objekt", 1, 4, {2, 4}, true, false},
        {"baum_center_30", "map5", 1, "objekt", 1, 4, {2, 4}, false, false},
        {"rock_36", "map5", 1, "stone", 1, 4, {2, 4}, false, false},
        {"test_rocks_36", "tutorial", 1.5, "stone", 1, 4, {2, 4}, false, false},
    };
    return rows;
}

// The scenery piece `obj` stands at (4000, 3000) in the world; `group` at (4000, 3000) holds a
// second piece `inner` 600 px to its right.
const char* kCullingLevel = R"({
  "root": "lv",
  "symbols": {
    "lv": { "class": "level_map5", "frames": 5, "children": [ { "name": "appcam", "symbol": "cam" } ] },
    "cam": { "children": [ { "name": "app", "symbol": "world" } ] },
    "world": { "children": [
      { "name": "schatten", "symbol": "shadow" },
      { "name": "abstopper", "symbol": "dot" },
      { "name": "staub", "symbol": "dot" },
      { "name": "chara", "symbol": "dot" },
      { "name": "kamera", "symbol": "dot" },
      { "name": "kameraziel", "symbol": "dot" },
      { "name": "empfanger", "symbol": "dot" },
      { "name": "obj", "symbol": "scenery", "x": 4000, "y": 3000 },
      { "name": "group", "symbol": "group", "x": 4000, "y": 3000 } ] },
    "group": { "children": [ { "name": "inner", "symbol": "scenery", "x": 600 } ] },
    "scenery": { "class": "@CLASS@", "frames": @LOOP@, "children": [ { "name": "@PART@", "symbol": "part" } ] },
    "part": { "class": "@PARTCLASS@", "frames": 2,
      "art": [ { "rect": "#556b2f", "box": [-100, -100, 200, 200], "frames": [1, 1] } ] },
    "shadow": { "art": [ { "ellipse": "#00000040", "box": [-40, -10, 80, 20] } ] },
    "dot": {}
  }
})";

constexpr double kPx = 4000, kPy = 3000;

class CullingTest : public WorldTest {
protected:
    void start(const Scenery& s) {
        std::string partClass = std::string(s.part) == "objekt" ? "Objekt_44" : "halt";
        startLevel(fill(kCullingLevel, {{"CLASS", s.cls},
                                        {"LOOP", std::to_string(s.loop)},
                                        {"PART", s.part},
                                        {"PARTCLASS", partClass}}),
                   std::string(s.level) + ".json");
    }
    Clip& obj() { return at("appcam/app/obj"); }
    Clip& part(const Scenery& s) { return at(std::string("appcam/app/obj/") + s.part); }
    Clip& shadow() { return at("appcam/app/schatten"); }
    // Runs one whole loop, so the check frame passes exactly once.
    void oneLoop(const Scenery& s) { ticks(s.loop); }
};

TEST_F(CullingTest, PlopBoxEdgesPerClass) {
    for (const Scenery& s : sceneryTable()) {
        SCOPED_TRACE(std::string(s.cls) + " in " + s.level);
        start(s);
        const double r = 1000 * s.factor;
        struct Offset {
            double dx, dy;
            int frame;   // 1 full, 2 cheap
        };
        const Offset offsets[] = {
            {0, 0, 1},          {r, 0, 2},          {r - 0.1, 0, 1}, {-r, 0, 2},         {-(r - 0.1), 0, 1},
            {0, r, 2},          {0, r - 0.1, 1},    {0, -r, 2},      {0, -(r - 0.1), 1}, {r - 0.1, r - 0.1, 1},
            {r - 0.1, r, 2},    {3000, 0, s.factor > 3 ? 1 : 2},
        };
        for (const Offset& o : offsets) {
            SCOPED_TRACE(testing::Message() << "shadow at +" << o.dx << ", +" << o.dy);
            shadow().setPosition(kPx + o.dx, kPy + o.dy);
            oneLoop(s);
            EXPECT_EQ(part(s).currentFrame(), o.frame);
            EXPECT_FALSE(part(s).isPlaying());
        }
    }
}

TEST_F(CullingTest, FormFollowsTheShadowOnTheCheckFrameOnly) {
    const Scenery& s = sceneryTable()[9];   // wall_gros_79: check frame 7 of 10
    ASSERT_STREQ(s.cls, "wall_gros_79");
    start(s);
    ticks(6);   // frame 7: the shadow at the origin is far away
    ASSERT_EQ(obj().currentFrame(), 7);
    EXPECT_EQ(part(s).currentFrame(), 2);
    shadow().setPosition(kPx, kPy);
    ticks(9);   // frames 8 .. 10, 1 .. 6
    EXPECT_EQ(part(s).currentFrame(), 2);
    ticks(1);
    EXPECT_EQ(part(s).currentFrame(), 1);
}

TEST_F(CullingTest, TelescopeKeepsMarkedClassesFull) {
    for (const Scenery& s : sceneryTable()) {
        SCOPED_TRACE(std::string(s.cls) + " in " + s.level);
        start(s);
        shadow().setPosition(kPx + 5000 + 1000 * s.factor, kPy);
        root->set("durchfernrohrkucken", "ja");
        oneLoop(s);
        EXPECT_EQ(part(s).currentFrame(), s.telescope ? 1 : 2);
        root->set("durchfernrohrkucken", "nein");
        oneLoop(s);
        EXPECT_EQ(part(s).currentFrame(), 2);
    }
}

TEST_F(CullingTest, ReferenceIsTheClipDirectlyInTheWorld) {
    const Scenery& s = sceneryTable().back();   // test_rocks_36, factor 1.5
    start(s);
    Clip& inner = at(std::string("appcam/app/group/inner/") + s.part);
    // Inside the box around the group, outside the one around the piece's own position.
    shadow().setPosition(kPx - 1400, kPy);
    oneLoop(s);
    EXPECT_EQ(inner.currentFrame(), 1);
    shadow().setPosition(kPx + 1500, kPy);
    oneLoop(s);
    EXPECT_EQ(inner.currentFrame(), 2);
    EXPECT_EQ(wm::level::worldChild(inner), &at("appcam/app/group"));
    EXPECT_EQ(wm::level::worldChild(obj()), &obj());
}

// Once the level is left, a piece stops on the first frame it enters that has a standby stop,
// or on its check frame, which rests on frame 3 or where it is (running its test once more).
TEST_F(CullingTest, RestsOnAStandbyFrameOnceTheLevelIsLeft) {
    for (const Scenery& s : sceneryTable()) {
        for (int k = 1; k <= s.loop; ++k) {
            SCOPED_TRACE(testing::Message() << s.cls << " in " << s.level << ", left before frame " << k);
            start(s);
            shadow().setPosition(kPx, kPy);
            oneLoop(s);   // the full form, and back on frame 1
            int before = k == 1 ? s.loop : k - 1;
            ticks(before - 1);
            ASSERT_EQ(obj().currentFrame(), before);
            root->set("standby", "ja");
            shadow().setPosition(kPx + 50000, kPy);
            int first = k;
            while (first != s.check && !s.stops.count(first)) first = first % s.loop + 1;
            int rest = first == s.check && s.toFrame3 ? 3 : first;
            ticks(2 * s.loop);
            EXPECT_EQ(obj().currentFrame(), rest);
            EXPECT_FALSE(obj().isPlaying());
            EXPECT_EQ(part(s).currentFrame(), first == s.check ? 2 : 1) << "the last check's form";
        }
    }
}

TEST_F(CullingTest, CulledObjektRestsOnItsFullFrameTakingNoPresses) {
    const Scenery& s = sceneryTable()[6];   // landmasse_23, culled part `objekt`
    ASSERT_STREQ(s.part, "objekt");
    start(s);
    wm::ClipPtr objekt = stage->instantiate(*movie->symbol("part"), "objekt");
    ASSERT_EQ(objekt->className(), "Objekt_44");
    stage->root().addChild(objekt);
    stage->runDueActions(*objekt);
    EXPECT_FALSE(objekt->takesInput());
    EXPECT_EQ(objekt->currentFrame(), 1);
    ticks(3);
    EXPECT_EQ(objekt->currentFrame(), 1);
}

TEST(CullingClassNeeds, TheCheckerFlagsAMissingOrLateCulledPart) {
    struct Case {
        const char* what;
        const char* probe;
        const char* problem;   // part of the complaint; "" for none
    };
    const Case cases[] = {
        {"hills with their part", R"({ "class": "hills2_28", "frames": 10, "children": [ { "name": "hills", "symbol": "two" } ] })", ""},
        {"hills without their part", R"({ "class": "hills2_28", "frames": 10, "children": [ { "name": "objekt", "symbol": "two" } ] })", "`hills`"},
        {"a short loop", R"({ "class": "steinbrücke_34", "frames": 8, "children": [ { "name": "objekt", "symbol": "two" } ] })", "at least 9 frames"},
        {"a part gone by the check frame",
         R"({ "class": "wall_gros_79", "frames": 10, "children": [ { "name": "objekt", "symbol": "two", "frames": [1, 6] } ] })",
         "`objekt` on frame 7"},
        {"a stone", R"({ "class": "rock_36", "frames": 4, "children": [ { "name": "stone", "symbol": "two" } ] })", ""},
        {"the culled objekt", R"({ "class": "Objekt_44", "frames": 2 })", ""},
        {"a culled objekt without its cheap frame", R"({ "class": "Objekt_44" })", "at least 2 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectProblem(c.probe, c.problem);
    }
}

}  // namespace
}  // namespace wmtest
