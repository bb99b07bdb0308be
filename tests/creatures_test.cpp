// The beaver's run and the tree it fells, the ice chunk the fire drops, and the culling clips
// of the animated scenery.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "feeding_fixture.h"
#include "runtime/content.h"

using namespace feedtest;
using wm::Clip;

namespace {

class Creatures : public FeedingLevel {};

// From the second piece of wood the beaver runs 505 ticks before it sets the tree off; the tree
// falls, shakes the level and lets the river be crossed 776 ticks after that delivery.
TEST_F(Creatures, TheBeaversTreeShakesTheLevelAndOpensTheRiver) {
    deliver(kBeaver, "objekt1");
    ticks(1);
    deliver(kBeaver, "objekt2");
    Clip& beaver = w("beaver/biber");
    Clip& tree = w("baum");
    const double rootY = root().y();
    ticks(504);
    EXPECT_EQ(beaver.currentFrame(), 505);
    EXPECT_FALSE(tree.isPlaying());
    ticks(1);
    EXPECT_TRUE(tree.isPlaying());
    EXPECT_EQ(tree.currentFrame(), 1);

    // The shake: the level root goes down and up around where it stood.
    std::vector<double> offsets;
    for (int t = 506; t < 776; ++t) {
        ticks(1);
        offsets.push_back(root().y() - rootY);
    }
    EXPECT_EQ(tree.currentFrame(), 271);
    EXPECT_DOUBLE_EQ(offsets[240 - 1], 10) << "tree frame 241";
    EXPECT_DOUBLE_EQ(offsets[242 - 1], 0) << "tree frame 243";
    EXPECT_DOUBLE_EQ(offsets[249 - 1], 5) << "tree frame 250";
    EXPECT_DOUBLE_EQ(offsets[264 - 1], 2) << "tree frame 265";
    EXPECT_DOUBLE_EQ(w("abgrund2").y(), 500) << "the river still guards its gap";

    ticks(1);   // 776 ticks after the second delivery
    EXPECT_EQ(tree.currentFrame(), 272);
    EXPECT_FALSE(tree.isPlaying());
    EXPECT_DOUBLE_EQ(w("abgrund2").y(), 500 - 5000);
    EXPECT_DOUBLE_EQ(root().y(), rootY) << "the shake sums to nothing";

    ticks(200);
    EXPECT_EQ(beaver.currentFrame(), 647);
    EXPECT_FALSE(beaver.isPlaying());
    EXPECT_DOUBLE_EQ(w("abgrund2").y(), 500 - 5000);
}

// The fire's last blaze drops the ice chunk, which clears the bridge's break at its frame 257.
TEST_F(Creatures, TheIceChunkClearsTheBreakWhenItIsDown) {
    deliver(kFire, "objekt1");
    ticks(1);
    deliver(kFire, "objekt2");
    ticks(1);
    deliver(kFire, "objekt3");
    Clip& chunk = w("eisbrucke/eisbrocken");
    ticks(255);
    EXPECT_EQ(chunk.currentFrame(), 256);
    EXPECT_DOUBLE_EQ(w("eisbrucke_abgrund").y(), 500);
    ticks(1);
    EXPECT_EQ(chunk.currentFrame(), 257);
    EXPECT_FALSE(chunk.isPlaying());
    EXPECT_DOUBLE_EQ(w("eisbrucke_abgrund").y(), 5500);
    ticks(10);
    EXPECT_DOUBLE_EQ(w("eisbrucke_abgrund").y(), 5500);
}

// The beaver's figure idles in its first section until it is sent to gnaw, then keeps gnawing.
TEST_F(Creatures, TheBeaversFigureLoopsTheSectionItIsIn) {
    Clip& stand = w("beaver/biber/stand");
    const int gnaw = stand.labelFrame("knabbern");
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        ticks(1);
        seen.insert(stand.currentFrame());
    }
    EXPECT_EQ(*seen.rbegin(), gnaw - 2) << "the section's last frame only sends it back";
    EXPECT_EQ(*seen.begin(), 1);
    deliver(kBeaver, "objekt1");
    seen.clear();
    for (int i = 0; i < 200; ++i) {
        ticks(1);
        seen.insert(stand.currentFrame());
    }
    EXPECT_EQ(*seen.begin(), gnaw);
    EXPECT_EQ(*seen.rbegin(), stand.totalFrames() - 1);
}

// ---- culling clips ---------------------------------------------------------------------------

// Each culling clip in the place it is made for, all around (4000, 3000): the map5 watcher's
// figure, map4's bear, the post, the smoke, and a fire's flame (its flame clip 30 px right of
// and 20 px above the fire).
const char* kCulledWorld = R"(
  { "name": "watcher", "symbol": "watcher", "x": 4000, "y": 3000 },
  { "name": "bear", "symbol": "bear", "x": 4000, "y": 3000 },
  { "name": "post", "symbol": "post", "x": 4000, "y": 3000 },
  { "name": "smoke", "symbol": "smoke", "x": 4000, "y": 3000 },
  { "name": "campfire", "symbol": "campfire", "x": 4000, "y": 3000 }
)";
const char* kCulledSymbols = R"(
  "watcher": { "frames": 600, "children": [
    { "name": "plop", "symbol": "c111" }, { "name": "chara", "symbol": "watcherfigure" } ] },
  "c111": { "class": "baer1_plop_111", "frames": 4 },
  "watcherfigure": { "children": [ { "name": "stand", "symbol": "standplop" } ] },
  "standplop": { "class": "ruht", "frames": 3, "labels": { "plop": 3 } },
  "bear": { "children": [ { "name": "plop", "symbol": "c105" }, { "name": "baer", "symbol": "two" } ] },
  "c105": { "class": "baer1_plop_105", "frames": 4 },
  "post": { "class": "pflock_ohne_seil_30", "frames": 10, "children": [ { "name": "objekt", "symbol": "two" } ] },
  "smoke": { "class": "rauch_120", "frames": 45, "labels": { "replay": 1 } },
  "campfire": { "children": [ { "name": "flamme", "symbol": "flames", "x": 30, "y": -20 } ] },
)";

constexpr double kPx = 4000, kPy = 3000;

struct CulledClip {
    const char* cls;
    const char* at;           // the culling clip, below the world
    int loop;                 // its last frame
    int loopBack;             // where its loop goes on from
    int check;
    std::set<int> stops;      // frames with a standby stop besides the check frame
    bool toFrame3;            // the check frame rests on frame 3 once the level is left
    const char* culled;       // the clip that shows the form, below the world
    bool byLabel;             // cheap form on "plop" (else frame 2); `culled` "": its own visibility
};

const std::vector<CulledClip>& culledTable() {
    static const std::vector<CulledClip> rows = {
        {"baer1_plop_111", "watcher/plop", 4, 1, 1, {2, 4}, false, "watcher/chara/stand", true},
        {"baer1_plop_105", "bear/plop", 4, 1, 1, {2, 4}, false, "bear/baer", false},
        {"pflock_ohne_seil_30", "post", 10, 1, 1, {2, 4, 6, 8, 10}, true, "post/objekt", false},
        {"rauch_120", "smoke", 45, 1, 37, {}, false, "", false},
        {"plop_animated_obj_97", "campfire/flamme/feuer/feuer/plop", 8, 2, 2, {3, 5}, false,
         "campfire/flamme/feuer/feuer/flame", false},
    };
    return rows;
}

class CulledScenery : public FeedingLevel {
protected:
    void SetUp() override {
        boot(withWorld(std::string(kFeedingWorld) + ", " + kCulledWorld, std::string(kFeedingSymbols) + kCulledSymbols));
        // The fire burns: its flame is culled around the fire itself.
        w("campfire/flamme/feuer/feuer/plop").set("flamme_stadium", 2);
    }
    bool full(const CulledClip& c) {
        if (!*c.culled) return w(c.at).visible();
        Clip& part = w(c.culled);
        return part.currentFrame() == 1;
    }
    bool cheap(const CulledClip& c) {
        if (!*c.culled) return !w(c.at).visible();
        Clip& part = w(c.culled);
        return c.byLabel ? part.currentLabel() == "plop" : part.currentFrame() == 2;
    }
    // Where a clip standing on `frame` rests once the level is left.
    static int restFrom(const CulledClip& c, int frame) {
        for (int i = 0; i < 100; ++i) {
            int f = frame + 1;
            if (frame == c.loop) f = c.loopBack;
            if (f == c.check) return c.toFrame3 ? 3 : c.check;
            if (c.stops.count(f)) return f;
            frame = f;
        }
        return 0;
    }
};

// Each clip shows its full form while the shadow is strictly inside the square of half-size
// plop_radius around its centre, and its cheap form on or beyond the square's edge.
TEST_F(CulledScenery, FullInsideTheBoxCheapOnAndBeyondItsEdge) {
    const double r = 1000;
    struct Offset {
        double dx, dy;
        bool inside;
    };
    const Offset offsets[] = {
        {0, 0, true},     {r, 0, false},      {r - 0.1, 0, true}, {-r, 0, false}, {-(r - 0.1), 0, true},
        {0, r, false},    {0, -(r - 0.1), true}, {0, -r, false},  {r - 0.1, r - 0.1, true}, {3000, 0, false},
    };
    for (const Offset& o : offsets) {
        SCOPED_TRACE(testing::Message() << "shadow at +" << o.dx << ", +" << o.dy);
        standAt(kPx + o.dx, kPy + o.dy);
        ticks(90);
        for (const CulledClip& c : culledTable()) {
            SCOPED_TRACE(c.cls);
            EXPECT_EQ(full(c), o.inside);
            EXPECT_EQ(cheap(c), !o.inside);
            EXPECT_TRUE(w(c.at).isPlaying());
        }
    }
}

// The form follows the shadow on the check frame only.
TEST_F(CulledScenery, TheSmokeLooksOnlyOnItsCheckFrame) {
    const CulledClip& smoke = culledTable()[3];
    ASSERT_STREQ(smoke.cls, "rauch_120");
    standAt(kPx, kPy);
    for (int i = 0; i < 60 && w(smoke.at).currentFrame() != 38; ++i) ticks(1);
    ASSERT_TRUE(full(smoke));
    standAt(kPx + 5000, kPy);
    ticks(42);   // frames 39 .. 44, then from the top to 36
    EXPECT_EQ(w(smoke.at).currentFrame(), 36);
    EXPECT_TRUE(full(smoke));
    ticks(1);
    EXPECT_TRUE(cheap(smoke));
}

// Until its fire burns, a flame is culled around its own place inside the fire (three levels
// up); from then on around the fire (four levels up).
TEST_F(CulledScenery, AFlameIsCulledAroundTheFireOnceItBurns) {
    Clip& plop = w("campfire/flamme/feuer/feuer/plop");
    const CulledClip& flame = culledTable()[4];
    plop.set("flamme_stadium", 1);
    standAt(30 + 900, -20);   // near the flame clip's own (inner) place
    ticks(8);
    EXPECT_TRUE(full(flame));
    EXPECT_EQ(w("campfire/flamme/feuer/feuer/schein").currentFrame(), 1);
    standAt(kPx, kPy);
    ticks(8);
    EXPECT_TRUE(cheap(flame));
    EXPECT_EQ(w("campfire/flamme/feuer/feuer/schein").currentFrame(), 2);
    plop.set("flamme_stadium", 2);
    ticks(8);
    EXPECT_TRUE(full(flame));
    EXPECT_EQ(w("campfire/flamme/feuer/feuer/schein").currentFrame(), 1);

    // Its loop never comes back to frame 1: it goes on from its check frame.
    std::set<int> seen;
    for (int i = 0; i < 30; ++i) {
        ticks(1);
        seen.insert(plop.currentFrame());
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4, 5, 6, 7}));
}

// Once the level is left, each clip stops on the first standby frame it enters, whatever frame
// it stood on; its check frame (which still tests once) rests it on frame 3 where its row says.
TEST_F(CulledScenery, EachClipRestsOnItsNextStandbyFrame) {
    for (const CulledClip& c : culledTable()) {
        for (int phase = 0; phase < c.loop; ++phase) {
            SetUp();
            ticks(phase);
            int from = w(c.at).currentFrame();
            SCOPED_TRACE(testing::Message() << c.cls << ", left on frame " << from);
            root().set("standby", "ja");
            ticks(c.loop + 2);
            EXPECT_FALSE(w(c.at).isPlaying());
            EXPECT_EQ(w(c.at).currentFrame(), restFrom(c, from));
        }
    }
}

TEST_F(CulledScenery, ContentFaultsAreFoundByTheChecker) {
    struct Case {
        const char* what;
        const char* probe;
        const char* problem;   // "" for none
    };
    const Case cases[] = {
        {"the smoke", R"({ "class": "rauch_120", "frames": 45, "labels": { "replay": 5 } })", ""},
        {"smoke that goes on past its check", R"({ "class": "rauch_120", "frames": 45, "labels": { "replay": 40 } })",
         "goes on from frame 40, after its check frame 37"},
        {"smoke without its replay", R"({ "class": "rauch_120", "frames": 45 })", "`replay`"},
        {"a short flame loop", R"({ "class": "plop_animated_obj_97", "frames": 6 })", "at least 8 frames"},
        {"a post without its part", R"({ "class": "pflock_ohne_seil_30", "frames": 10 })", "`objekt` on frame 1"},
        {"a beaver that cannot run", R"({ "class": "bieber_play_83", "frames": 500, "children": [ { "name": "stand", "symbol": "two" } ] })",
         "at least 647 frames"},
        {"a tree that does not open the gap", R"({ "class": "bär_1_94", "frames": 250 })", "at least 272 frames"},
        {"an ice chunk that does not land", R"({ "class": "brocken_fallen_36", "frames": 200 })", "at least 257 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problems = problemsOf(c.probe);
        if (*c.problem)
            EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        else
            EXPECT_EQ(problems, "");
    }
}

}  // namespace
