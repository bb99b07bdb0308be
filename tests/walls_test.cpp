// Walls pushing the character back onto the walkable ground, small stoppers cancelling steps,
// the proximity parts, standby and the hiding of the test clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground_fixture.h"
#include "param_names.h"

using namespace wm;
using wmtest::GroundTest;
using wmtest::ByDescription;
using wmtest::numberWords;
using wmtest::Placed;

namespace {

// A wall starting at frame 1 with the level reaches frame f on tick f - 1.
int tickOfFrame(int frame) { return frame - 1; }

struct PushCase {
    const char* wall;
    double sx, sy;       // the shadow, overlapping the wall's area
    bool jumping;
    double charge;       // sprunggeschwindigkeit
    bool alongX;
    double distance;     // signed, along the axis
    int checkFrame;
    int ticks;           // tween length at 30 ticks per second
};

std::string describe(const PushCase& c) {
    return std::string(c.wall) + (c.jumping ? " jumping" : " walking") + ", charge " + numberWords(c.charge);
}
void PrintTo(const PushCase& c, std::ostream* os) { *os << describe(c); }

class WallPush : public GroundTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(WallPush, PushesCharacterAndShadowOutAlongItsAxis) {
    const PushCase& c = GetParam();
    load({{"wand", c.wall, 0, 0}}, c.sx, c.sy);
    if (c.jumping) root->set("charaspringen", "ja");
    root->set("sprunggeschwindigkeit", c.charge);

    int start = tickOfFrame(c.checkFrame);
    ticks(start);
    // The check frame has run; its tweens first move things on the next tick.
    EXPECT_EQ(in("wand").currentFrame(), c.checkFrame);
    EXPECT_DOUBLE_EQ(chara().x(), c.sx);
    EXPECT_DOUBLE_EQ(chara().y(), c.sy);

    double ex = c.sx + (c.alongX ? c.distance : 0);
    double ey = c.sy + (c.alongX ? 0 : c.distance);
    // Quadratic ease-out: three quarters of the way at half time.
    ticks(c.ticks / 2);
    double along = c.alongX ? chara().x() - c.sx : chara().y() - c.sy;
    EXPECT_NEAR(along, 0.75 * c.distance, 1e-9);
    ticks(c.ticks / 2 - 1);
    if (c.distance != 0) {
        EXPECT_NE(c.alongX ? chara().x() : chara().y(), c.alongX ? ex : ey) << "still under way";
    }
    ticks(1);
    for (Clip* moved : {&chara(), &shadow()}) {
        EXPECT_NEAR(moved->x(), ex, 1e-9) << moved->name();
        EXPECT_NEAR(moved->y(), ey, 1e-9) << moved->name();
    }
    // The stopper box has left the area (or, for a push of 0, the push changes nothing).
    ticks(20);
    EXPECT_NEAR(chara().x(), ex, 1e-9);
    EXPECT_NEAR(chara().y(), ey, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Charges, WallPush,
    ::testing::Values(
        // wall         shadow   jump  charge  x axis  distance  check  ticks
        PushCase{"linkswand", 5, 0, false, 5, true, 19.2, 8, 12},
        PushCase{"rechtswand", -5, 0, false, 5, true, -19.2, 7, 12},
        PushCase{"obenwand", 0, 2, false, 5, false, 19.2, 3, 12},   // the x speed, not laufspeedy
        PushCase{"untenwand", 0, -2, false, 5, false, -19.2, 2, 12},
        PushCase{"untenwand", 0, -2, false, 10, false, -19.2, 2, 12},   // walking ignores the charge
        PushCase{"linkswand", 5, 0, true, 5, true, 80, 8, 18},
        PushCase{"linkswand", 5, 0, true, 7, true, 112, 8, 18},
        PushCase{"linkswand", 5, 0, true, 10, true, 160, 8, 18},
        PushCase{"linkswand", 5, 0, true, 0, true, 0, 8, 18},   // held too long: a push of nothing
        PushCase{"rechtswand", -5, 0, true, 10, true, -160, 7, 18},
        PushCase{"rechtswand", -5, 0, true, 6, true, -96, 7, 18},
        PushCase{"obenwand", 0, 2, true, 5, false, 40, 3, 18},
        PushCase{"obenwand", 0, 2, true, 10, false, 80, 3, 18},
        PushCase{"untenwand", 0, -2, true, 8, false, -64, 2, 18}),
    ByDescription());

using WallTest = GroundTest;

TEST_F(WallTest, ShadowClearOfTheAreaIsNotPushed) {
    // Close enough for the full proximity part, yet the stopper box misses the area.
    load({{"links", "linkswand", 0, 0}, {"oben", "obenwand", 0, 0}}, 40, 40);
    ticks(30);
    EXPECT_DOUBLE_EQ(chara().x(), 40);
    EXPECT_DOUBLE_EQ(chara().y(), 40);
}

TEST_F(WallTest, PushesAgainNineTicksLaterWhileTheStopperBoxStillOverlaps) {
    load({{"wand", "linkswand_breit", 0, 0}}, 5, 0);
    ticks(tickOfFrame(8) + 9);   // the second pass of the check frame
    double secondFrom = chara().x();
    ASSERT_GT(secondFrom, 5);
    ASSERT_LT(secondFrom, 5 + 19.2) << "the first push is still under way";

    // The first push's last updates are overridden by the second push.
    ticks(3);
    EXPECT_GT(chara().x(), 5 + 19.2);
    ticks(9);
    EXPECT_NEAR(chara().x(), secondFrom + 19.2, 1e-9);
    EXPECT_NEAR(shadow().x(), secondFrom + 19.2, 1e-9);
    // Out of the area now: no third push.
    ticks(30);
    EXPECT_NEAR(chara().x(), secondFrom + 19.2, 1e-9);
}

TEST_F(WallTest, WalkingStepsGoThroughUntilTheCheckFrameThenThePushOverridesThem) {
    load({{"wand", "linkswand", 0, 0}}, 15, 0);
    // A walk to the left, made in the handler phase after the stopper box follows the shadow.
    world().addTickHandler("testwalk", [this] { moveTo(chara().x() - 4.8, 0); });
    // The stopper box touches the area from tick 3 on; the wall checks on tick 7.
    ticks(tickOfFrame(8));
    EXPECT_NEAR(chara().x(), 15 - 7 * 4.8, 1e-9);
    double before = chara().x();
    for (int t = 8; t <= 15; ++t) {
        ticks(1);
        EXPECT_GT(chara().x(), before) << "tick " << t << ": pushed back although still walking";
        EXPECT_DOUBLE_EQ(shadow().x(), chara().x());
        before = chara().x();
    }
}

struct StandbyWallCase {
    const char* wall;
    double sx, sy;
    int stopsOn;
    bool passesCheckFrame;
};

std::string describe(const StandbyWallCase& c) { return c.wall; }
void PrintTo(const StandbyWallCase& c, std::ostream* os) { *os << describe(c); }

class WallStandby : public GroundTest, public ::testing::WithParamInterface<StandbyWallCase> {};

TEST_P(WallStandby, StopsOnItsNextStandbyFrameAndPushesNothing) {
    const StandbyWallCase& c = GetParam();
    load({{"wand", c.wall, 0, 0}}, c.sx, c.sy);
    root->set("standby", "ja");
    ticks(30);
    Clip& wall = in("wand");
    EXPECT_EQ(wall.currentFrame(), c.stopsOn);
    EXPECT_FALSE(wall.isPlaying());
    EXPECT_DOUBLE_EQ(chara().x(), c.sx);
    EXPECT_DOUBLE_EQ(chara().y(), c.sy);
    // A check frame on the way still hides the wall.
    EXPECT_EQ(wall.visible(), !c.passesCheckFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, WallStandby,
    ::testing::Values(
        // wall         shadow    stops on  passes its check frame
        StandbyWallCase{"linkswand", 5, 0, 2, false},
        StandbyWallCase{"rechtswand", -5, 0, 2, false},
        StandbyWallCase{"obenwand", 0, 2, 4, true},      // frame 2 has no stop, 3 is the check
        StandbyWallCase{"untenwand", 0, -2, 3, true}),   // frame 2 is the check
    ByDescription());

TEST_F(WallTest, CheckFrameDoesNotStopButStillHidesAndSwapsWithoutPushing) {
    load({{"wand", "linkswand", 0, 0}}, 5, 0);
    ticks(tickOfFrame(7));
    root->set("standby", "ja");
    ticks(5);
    Clip& wall = in("wand");
    EXPECT_EQ(wall.currentFrame(), 9);
    EXPECT_FALSE(wall.isPlaying());
    EXPECT_FALSE(wall.visible());
    EXPECT_EQ(wall.child("hitwandlinks")->currentFrame(), 1);
    EXPECT_DOUBLE_EQ(chara().x(), 5);
}

struct OutOfPlayCase {
    const char* wall;
    const char* part;
    double sx, sy;
};

std::string describe(const OutOfPlayCase& c) { return c.wall; }
void PrintTo(const OutOfPlayCase& c, std::ostream* os) { *os << describe(c); }

class WallOutOfPlay : public GroundTest, public ::testing::WithParamInterface<OutOfPlayCase> {};

TEST_P(WallOutOfPlay, MovedFiveThousandDownNeverPushesAgain) {
    const OutOfPlayCase& c = GetParam();
    load({{"wand", c.wall, 0, 0}}, c.sx, c.sy);
    in("wand").setY(in("wand").y() + 5000);
    ticks(40);
    EXPECT_DOUBLE_EQ(chara().x(), c.sx);
    EXPECT_DOUBLE_EQ(chara().y(), c.sy);
    EXPECT_EQ(in("wand").child(c.part)->currentFrame(), 2) << "far away: the cheap part";
}

INSTANTIATE_TEST_SUITE_P(Walls, WallOutOfPlay,
                         ::testing::Values(OutOfPlayCase{"linkswand", "hitwandlinks", 5, 0},
                                           OutOfPlayCase{"rechtswand", "hitwandrechts", -5, 0},
                                           OutOfPlayCase{"obenwand", "hitwandoben", 0, 2},
                                           OutOfPlayCase{"untenwand", "hitwandunten", 0, -2}),
                         ByDescription());

struct ProximityCase {
    const char* symbol;
    const char* part;
    int checkFrame;
    double sx, sy;   // the shadow, the clip standing at the origin
    int partFrame;
};

std::string describe(const ProximityCase& c) {
    return std::string(c.symbol) + ", shadow at " + numberWords(c.sx) + " " + numberWords(c.sy);
}
void PrintTo(const ProximityCase& c, std::ostream* os) { *os << describe(c); }

class HitPartProximity : public GroundTest, public ::testing::WithParamInterface<ProximityCase> {};

TEST_P(HitPartProximity, FollowsTheShadowOnEachPassOfTheCheckFrame) {
    const ProximityCase& c = GetParam();
    load({{"probe", c.symbol, 0, 0}}, 300, 300);   // near, clear of every area: the part is full
    Clip& part = *in("probe").child(c.part);
    ticks(tickOfFrame(c.checkFrame));
    ASSERT_EQ(part.currentFrame(), 1);

    moveTo(c.sx, c.sy);
    ticks(1);
    // Not until the next pass.
    EXPECT_EQ(part.currentFrame(), 1);
    int loop = in("probe").totalFrames();
    ticks(loop - 1);
    EXPECT_EQ(part.currentFrame(), c.partFrame);
    EXPECT_FALSE(part.isPlaying());

    moveTo(300, 300);
    ticks(loop);
    EXPECT_EQ(part.currentFrame(), 1) << "back near it: the full part again";
}

INSTANTIATE_TEST_SUITE_P(
    PlopBox, HitPartProximity,
    ::testing::Values(
        // clip         part           check  shadow           part frame
        ProximityCase{"linkswand", "hitwandlinks", 8, 1000, 0, 2},   // on the edge: outside
        ProximityCase{"linkswand", "hitwandlinks", 8, 999.9, 0, 1},
        ProximityCase{"linkswand", "hitwandlinks", 8, -1000, 0, 2},
        ProximityCase{"linkswand", "hitwandlinks", 8, 500, 999.9, 1},
        ProximityCase{"linkswand", "hitwandlinks", 8, 500, -1000, 2},
        ProximityCase{"untenwand", "hitwandunten", 2, 300, 1200, 2},
        ProximityCase{"rechtswand", "hitwandrechts", 7, 3000, 0, 2},
        ProximityCase{"obenwand", "hitwandoben", 3, -999.9, -999.9, 1},
        ProximityCase{"deathzone", "hittot", 6, 1000, 0, 2},
        ProximityCase{"deathzone", "hittot", 6, 0, 999.9, 1}),
    ByDescription());

struct StopperCase {
    const char* stopper;
    double sx, sy;   // the shadow; the stopper stands at the origin
    bool jumping;
    double dx, dy;   // added per tick while overlapping
};

std::string describe(const StopperCase& c) {
    return std::string(c.stopper) + (c.jumping ? " jumping" : " walking") + ", shadow at " + numberWords(c.sx) + " " +
           numberWords(c.sy);
}
void PrintTo(const StopperCase& c, std::ostream* os) { *os << describe(c); }

class StopperStep : public GroundTest, public ::testing::WithParamInterface<StopperCase> {};

TEST_P(StopperStep, AddsItsStepEveryTickWhileTheShadowOverlaps) {
    const StopperCase& c = GetParam();
    load({{"stopper", c.stopper, 0, 0}}, c.sx, c.sy);
    if (c.jumping) root->set("charaspringen", "ja");
    for (int t = 1; t <= 3; ++t) {
        ticks(1);
        for (Clip* moved : {&chara(), &shadow()}) {
            EXPECT_NEAR(moved->x(), c.sx + t * c.dx, 1e-9) << moved->name() << " tick " << t;
            EXPECT_NEAR(moved->y(), c.sy + t * c.dy, 1e-9) << moved->name() << " tick " << t;
        }
    }
}

TEST_P(StopperStep, CancelsAWalkingStepTowardItExactly) {
    const StopperCase& c = GetParam();
    load({}, c.sx, c.sy);
    if (c.jumping) root->set("charaspringen", "ja");
    // The walk step runs before the stopper, as the level root's handlers do.
    world().addTickHandler("testwalk", [this, c] { moveTo(chara().x() - c.dx, chara().y() - c.dy); });
    spawn(c.stopper, "stopper", 0, 0);
    ticks(20);
    EXPECT_NEAR(chara().x(), c.sx, 1e-9);
    EXPECT_NEAR(chara().y(), c.sy, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StopperStep,
    ::testing::Values(
        // stopper          shadow    jumping  step per tick
        StopperCase{"stopper_links", 0, 0, false, 4.8, 0},
        StopperCase{"stopper_rechts", 0, 0, false, -4.8, 0},
        StopperCase{"stopper_unten", 0, 0, false, 0, -3.36},
        StopperCase{"stopper_oben", 0, 0, false, 0, 3.36},
        StopperCase{"stopper_links", -30, 20, true, 4.8, 0},   // a jump does not get through free
        StopperCase{"stopper_oben", 10, -40, true, 0, 3.36},
        StopperCase{"stopper_rechts", 200, 0, false, 0, 0}),   // clear of it: nothing
    ByDescription());

using StopperTest = GroundTest;

TEST_F(StopperTest, StandbyDropsTheHandlerAfterThatTicksStep) {
    load({{"stopper", "stopper_links", 0, 0}}, 0, 0);
    Clip& stopper = in("stopper");
    EXPECT_TRUE(stopper.hasTickHandler("linkswanddruber"));
    root->set("standby", "ja");
    ticks(1);
    EXPECT_EQ(stopper.currentFrame(), 2);
    EXPECT_FALSE(stopper.hasTickHandler("linkswanddruber"));
    EXPECT_NEAR(chara().x(), 4.8, 1e-9) << "the tick that saw standby still pushed";
    ticks(10);
    EXPECT_NEAR(chara().x(), 4.8, 1e-9);
    EXPECT_EQ(stopper.currentFrame(), 2);
}

TEST_F(StopperTest, DiagonalWalkIntoItSlidesBackOutAlongX) {
    load({{"stopper", "stopper_links", 0, 0}}, 40, 0);
    // Up-left at 4.8 x 0.7 along x and 3.36 x 0.7 along y, the diagonal walk's step.
    world().addTickHandler("testwalk", [this] { moveTo(chara().x() - 4.8 * 0.7, chara().y() - 3.36 * 0.7); });
    ticks(10);
    EXPECT_NEAR(chara().x(), 40 + 10 * (4.8 - 3.36), 1e-9) << "pushed back out faster than it walks in";
    EXPECT_NEAR(chara().y(), -10 * 3.36 * 0.7, 1e-9);
}

struct HideCase {
    const char* symbol;
    int checkFrame;
    bool hides;
};

std::string describe(const HideCase& c) { return c.symbol; }
void PrintTo(const HideCase& c, std::ostream* os) { *os << describe(c); }

class HitTestHiding : public GroundTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HitTestHiding, HidesOnItsCheckFrameWhileTestsAreInvisible) {
    const HideCase& c = GetParam();
    // Far from the character, so nothing but the hiding happens.
    load({{"probe", c.symbol, 3000, 3000}}, 0, 0);
    Clip& probe = in("probe");
    if (c.checkFrame > 1) {
        ticks(tickOfFrame(c.checkFrame) - 1);
        EXPECT_TRUE(probe.visible()) << "before the check frame";
        ticks(1);
    }
    EXPECT_EQ(probe.visible(), !c.hides);
    ticks(20);
    EXPECT_EQ(probe.visible(), !c.hides);
}

TEST_P(HitTestHiding, StaysVisibleWhenTestsAreNotInvisible) {
    const HideCase& c = GetParam();
    load({}, 0, 0);
    root->set("hittests", "sichtbar");
    Clip& probe = spawn(c.symbol, "probe", 3000, 3000);
    ticks(20);
    EXPECT_TRUE(probe.visible());
}

INSTANTIATE_TEST_SUITE_P(
    Clips, HitTestHiding,
    ::testing::Values(HideCase{"linkswand", 8, true}, HideCase{"rechtswand", 7, true},
                      HideCase{"obenwand", 3, true}, HideCase{"untenwand", 2, true},
                      HideCase{"deathzone", 6, true}, HideCase{"respawn155", 1, true},
                      HideCase{"respawn127", 1, true},
                      HideCase{"landzone", 1, false}),   // its look is layout
    ByDescription());

}  // namespace

namespace {

struct NeedsCase {
    const char* symbol;   // JSON of the symbol `probe`
    const char* problem;  // a word the checker's complaint holds ("" when the symbol is fine)
};

// The class the symbol is of, and what is wrong with it.
std::string describe(const NeedsCase& c) {
    std::string text = c.symbol, key = "\"class\": \"";
    std::size_t at = text.find(key);
    std::string cls = at == std::string::npos ? "no class" : text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
    return cls + (*c.problem ? std::string(" lacking ") + c.problem : std::string(" as it should be"));
}
void PrintTo(const NeedsCase& c, std::ostream* os) { *os << describe(c); }

class WallClassNeeds : public ::testing::TestWithParam<NeedsCase> {};

TEST_P(WallClassNeeds, TheCheckerFlagsTestClipsThatLackWhatTheCodeUses) {
    const NeedsCase& c = GetParam();
    ClassRegistry registry;
    level::registerWallClasses(registry);
    std::string text = std::string(R"({ "root": "probe", "symbols": { "part": { "frames": 2 }, "probe": )") +
                       c.symbol + " } }";
    LoadResult r = parseMovie(text, "test.json", WM_SOURCE_DIR "/content");
    ASSERT_TRUE(r.movie) << r.error;
    std::vector<std::string> problems = registry.check(*r.movie->root());
    std::string all;
    for (auto& p : problems) all += p + "\n";
    if (*c.problem == 0) {
        EXPECT_TRUE(problems.empty()) << all;
    } else {
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, WallClassNeeds,
    ::testing::Values(
        NeedsCase{R"({ "class": "linkswand_77", "frames": 9, "children": [ { "name": "hitwandlinks", "symbol": "part" } ] })", ""},
        NeedsCase{R"({ "class": "linkswand_77", "frames": 9, "children": [ { "name": "hitwandrechts", "symbol": "part" } ] })",
                  "hitwandlinks"},
        NeedsCase{R"({ "class": "obenwand_73", "frames": 9,
                       "children": [ { "name": "hitwandoben", "symbol": "part", "frames": [4, 9] } ] })",
                  "hitwandoben"},   // missing on its check frame
        NeedsCase{R"({ "class": "untenwand_75", "frames": 8, "children": [ { "name": "hitwandunten", "symbol": "part" } ] })",
                  "frames"},
        NeedsCase{R"({ "class": "hitTest_dead_157", "frames": 8 })", "hittot"},
        NeedsCase{R"({ "class": "hitTest_dead_157", "frames": 8, "children": [ { "name": "hittot", "symbol": "part" } ] })", ""},
        NeedsCase{R"({ "class": "respawn_point_127", "frames": 4 })", "frames"},
        NeedsCase{R"({ "class": "hitTest_Land_156", "frames": 2 })", ""},
        NeedsCase{R"({ "class": "rechtshit_41", "frames": 1 })", "frames"},
        NeedsCase{R"({ "class": "totfallen_animation_137", "frames": 60 })", "frames"}),
    ByDescription());

}  // namespace
