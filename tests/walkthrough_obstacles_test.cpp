// The frozen heights beyond the ice bridge, played through the real game with the pointer only:
// each test first feeds the fire, crosses the mended bridge and goes on from its far side. The
// passes stay shut to a messenger without the pickaxe; four blows split a boulder and the
// pickaxe is put down beside it; no jump clears a cleft; three blows fell a fir across it,
// whose trunk carries the messenger over while the cleft beside it stays deadly; and a fall
// leaves what is split split and what is felled lying.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "level_routes.h"

namespace {

using wm::Clip;
using wm::Point;
using namespace wm::testing;
using namespace wm::testing::map4_layout;

// The first pass (x 3150-3430) and the first cleft (x 3700-4480); the respawn points before and
// after the cleft record (x, 0).
constexpr double kPassLeft = 3150, kPassRight = 3430, kCleftLeft1 = 3700;
constexpr double kRespawnBeforeCleft = 3540, kRespawnAfterCleft = 4580;

inline constexpr Stick kCentre{"nichts", 0, 0};

class Map4Obstacles : public LevelRoutes {
protected:
    // The player has just unlocked the fourth level, fed the fire and crossed the ice bridge.
    void SetUp() override {
        LevelRoutes::SetUp();
        enterWithScore("map4", 4);
        if (HasFatalFailure()) return;
        mendTheIceBridge();
        if (HasFatalFailure()) return;
        crossTheIceBridge();
    }
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }

    // The pickaxe picked up and carried along the lane to the first boulder's strike.
    void carryThePickaxeToTheBoulder() {
        pickUp("hacke", 60);
        if (HasFatalFailure()) return;
        walkAlong(false, kLaneY);
        walkUpTo("fels1");
    }
    Clip& firstRock() { return obstacle("fels1"); }
    Clip& firstFir() { return obstacle("baum_faellen1"); }

    // The fastest the controls move the messenger: the spring charged fully and kept charged by
    // sliding the finger off it, then a walk whose finger slides onto the spring and lets go
    // there, so the walk goes on under the jump.
    void leapWhileWalking(int walkFirst) {
        auto spring = pointOn(at("steuerungoben"));
        ASSERT_TRUE(spring) << "the spring cannot be pressed";
        const Point aside{spring->x - 300, spring->y - 250};
        stage().pointerDown(spring->x, spring->y);
        tick(80);
        stage().pointerMove(aside.x, aside.y);
        tick();
        stage().pointerUp(aside.x, aside.y);
        tick(2);
        ASSERT_EQ(level().num("sprunggeschwindigkeit"), 10) << "sliding off keeps the charge";
        Point c = stickCentre();
        stage().pointerDown(c.x, c.y);
        tick();
        stage().pointerMove(c.x + kRight.dx, c.y + kRight.dy);
        tick(walkFirst);
        stage().pointerMove(spring->x, spring->y);
        tick();
        stage().pointerUp(spring->x, spring->y);
        tick(2);
        ASSERT_EQ(state("charaspringen"), "ja") << "letting go on the spring jumps";
    }
};

// Without the pickaxe the boulder shuts the pass: the walk along the lane ends in front of it,
// no strike is offered, and a tap where the button would be does nothing. With the pickaxe the
// button shows, and the pickaxe cannot be put down there until the messenger walks away again.
TEST_F(Map4Obstacles, WithoutThePickaxeThePassStaysShut) {
    walkAlong(false, kLaneY);
    double farthest = x();
    pressStick(kRight);
    for (int i = 0; i < 200; ++i) {
        tick();
        farthest = std::max(farthest, x());
    }
    releaseStick(kRight);
    tick(20);
    EXPECT_LT(farthest, kPassLeft + 60) << "got into the pass";
    EXPECT_LT(x(), kPassLeft);
    EXPECT_EQ(strikeButton("fels1").currentLabel(), "verschwindet");
    Clip& button = strikeButton("fels1");
    const Point where = button.localToStage({0, 0});
    stage().pointerDown(where.x, where.y);
    tick(2);
    stage().pointerUp(where.x, where.y);
    tick(100);
    EXPECT_EQ(firstRock().num("stadium"), 1);
    EXPECT_EQ(at("appcam/app/fels1/dmg_time").currentFrame(), 1);

    carryThePickaxeToTheBoulder();
    ASSERT_FALSE(HasFatalFailure());
    tick(2);
    EXPECT_EQ(state("kann_objekt_ablegen"), "nein");
    EXPECT_FALSE(touchArea("hacke").takesInput()) << "a tap on the pickaxe goes to the strike";
    walk(kLeft, 40);
    tick(2);
    EXPECT_FALSE(strikeOffered("fels1"));
    EXPECT_EQ(state("kann_objekt_ablegen"), "ja");
    putDown("hacke");
    EXPECT_EQ(state("charatraegt"), "nichts");
}

// Four blows split the boulder. The first is struck by a tap on the carried pickaxe, which in
// the zone reaches the strike button beneath; each swing takes the controls. The split moves the
// boulder's walls away, lays its halves beside it and puts the pickaxe down; the pass is open.
TEST_F(Map4Obstacles, FourBlowsSplitTheBoulderAndThePickaxeIsPutDownBesideIt) {
    carryThePickaxeToTheBoulder();
    ASSERT_FALSE(HasFatalFailure());
    tick(2);
    const wm::Rect onThePickaxe = touchArea("hacke").stageBounds();
    const Point p{onThePickaxe.x + onThePickaxe.w / 2, onThePickaxe.y + onThePickaxe.h / 2};
    stage().pointerDown(p.x, p.y);
    tick(2);
    stage().pointerUp(p.x, p.y);
    tick();
    EXPECT_FALSE(controlsFree()) << "the tap on the pickaxe strikes";
    EXPECT_EQ(state("charatraegt"), "apfelgelb") << "and does not put it down";
    until([&] { return controlsFree(); }, 100, "the first swing to end");
    EXPECT_EQ(firstRock().num("stadium"), 2);
    for (int stage = 2; stage <= 4; ++stage) {
        EXPECT_LT(at("appcam/app/wand_l").y(), 1000) << "the pass is still shut before blow " << stage;
        strike("fels1");
        ASSERT_FALSE(HasFatalFailure());
    }
    until([&] { return firstRock().num("stadium") == 5; }, 10, "the boulder to split");
    for (const char* wall : {"wand_o", "wand_u", "wand_l", "wand_r"}) EXPECT_GT(at("appcam/app/" + std::string(wall)).y(), 4000) << wall;
    for (const char* wall : {"wand_o2", "wand_u2", "wand_l2", "wand_r2"}) EXPECT_LT(at("appcam/app/" + std::string(wall)).y(), 1000) << wall;
    EXPECT_DOUBLE_EQ(at("appcam/app/rock1").x(), firstRock().x() + 70);
    EXPECT_DOUBLE_EQ(at("appcam/app/rock2").x(), firstRock().x() - 70);
    EXPECT_DOUBLE_EQ(at("appcam/app/rock1").y(), firstRock().y());
    until([&] { return carryable("hacke").currentFrame() == 2; }, 60, "the pickaxe to lie");
    EXPECT_EQ(state("charatraegt"), "nichts");
    EXPECT_NEAR(wrapper("hacke").x(), x() + 30, 0.01) << "put down beside the messenger";
    EXPECT_TRUE(controlsFree());

    walkUntil(kRight, [&] { return x() >= kPassRight + 60; }, 200, "the way through the pass");
}

// The cleft is wider than any jump, and a fall before the fir lies across it comes back before
// the cleft, with the boulder behind still split.
TEST_F(Map4Obstacles, NoJumpClearsTheCleftBeforeItsFirLies) {
    carryThePickaxeToTheBoulder();
    ASSERT_FALSE(HasFatalFailure());
    breakTheRock("fels1");
    ASSERT_FALSE(HasFatalFailure());
    putDown("hacke");
    ASSERT_FALSE(HasFatalFailure());
    struct Try {
        const char* what;
        int held;        // the spring held this long (0: the leap with the walk going on)
        int walkFirst;   // the leap's walk before it lets go on the spring
    };
    const Try tries[] = {
        {"a full jump from the lip", 90, 0},
        {"the leap with the walk going on from the lip", 0, 6},
        {"the leap that takes off right at the lip", 0, 10},
    };
    for (const Try& t : tries) {
        SCOPED_TRACE(t.what);
        walkAlong(false, kLaneY);
        walkAlong(true, kCleftLeft1 - 100);
        ASSERT_FALSE(fell());
        if (t.held) {
            jump(t.held);
        } else {
            leapWhileWalking(t.walkFirst);
            if (HasFatalFailure()) return;
            walk(kCentre, 1);   // a tap on the stick ends the walk
        }
        double farthest = x();
        until([&] {
            farthest = std::max(farthest, x());
            return at("gameover").isPlaying();
        }, 150, "the fall into the cleft");
        EXPECT_GT(farthest, kCleftLeft1 + (t.held ? 300 : 600)) << "the jump went its full length";
        carryOnAfterFall();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_DOUBLE_EQ(x(), kRespawnBeforeCleft);
        EXPECT_DOUBLE_EQ(y(), 0);
        EXPECT_EQ(firstRock().num("stadium"), 5);
        EXPECT_GT(at("appcam/app/wand_l").y(), 4000);
        EXPECT_LT(at("appcam/app/abgrund1").y(), 1000);
    }
}

// Three blows fell the fir: the first two shake it and the strike is offered again once it
// rests, the third fells it across the cleft with the pickaxe still in the hands. Its trunk is
// the way over; off its sides the cleft stays deadly, and after that fall the fir still lies.
TEST_F(Map4Obstacles, ThreeBlowsFellTheFirAndItsTrunkCarriesTheMessengerOver) {
    carryThePickaxeToTheBoulder();
    ASSERT_FALSE(HasFatalFailure());
    breakTheRock("fels1");
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, kLaneY);
    walkUpTo("baum_faellen1");
    ASSERT_FALSE(HasFatalFailure());
    Clip& falling = at("appcam/app/baum_faellen1/fallenderbaum");
    for (int rest : {60, 120}) {
        strike("baum_faellen1");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(strikeOffered("baum_faellen1")) << "no strike while it shakes";
        until([&] { return strikeOffered("baum_faellen1"); }, 100, "the fir to rest");
        EXPECT_EQ(falling.currentFrame(), rest);
        EXPECT_EQ(firstFir().currentFrame(), 1);
        EXPECT_TRUE(at("appcam/app/baum_faellen1/blase").visible());
    }
    Clip& hint = at("appcam/app/baum_faellen1/blase");
    strike("baum_faellen1");
    ASSERT_FALSE(HasFatalFailure());
    tick(2);
    EXPECT_FALSE(hint.visible()) << "the third blow takes the hint away";
    until([&] { return firstFir().currentLabel() == "gefallen"; }, 200, "the fir to fall");
    EXPECT_GT(at("appcam/app/abgrund1").y(), 4000);
    EXPECT_LT(at("appcam/app/abgrund2").y(), 1000) << "the other cleft is the other fir's";
    EXPECT_EQ(state("charatraegt"), "apfelgelb");
    EXPECT_EQ(state("kann_objekt_ablegen"), "ja");
    EXPECT_TRUE(at("appcam/app/baum_faellen1/baumstamm").visible());

    crossOnTheTrunk(kLaneY, kFirstCleftRight + 100);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(level().num("respawnx"), kRespawnAfterCleft);

    // Back onto the trunk's middle and off its far side.
    walkAlong(true, (kCleftLeft1 + kFirstCleftRight) / 2);
    ASSERT_FALSE(fell());
    walkUntil(kUp, [&] { return fell(); }, 200, "the drop beside the trunk");
    until([&] { return at("gameover").isPlaying(); }, 60, "the game over");
    carryOnAfterFall();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(x(), kRespawnAfterCleft);
    EXPECT_EQ(firstFir().currentLabel(), "gefallen");
    EXPECT_GT(at("appcam/app/abgrund1").y(), 4000);
    // The pickaxe that fell with the messenger comes back beside it.
    until([&] { return carryable("hacke").currentFrame() == 2; }, 200, "the pickaxe to lie again");
    EXPECT_NEAR(wrapper("hacke").x(), shadow().x() + 50, 0.01);
}

// Pictures of the obstacles for a look, written only when asked for: the first pass and cleft
// of the frozen heights, played to each moment through the controls.
TEST_F(Map4Obstacles, Gallery) {
    const char* dir = std::getenv("WM_OBSTACLE_SHOTS");
    if (!dir) GTEST_SKIP() << "set WM_OBSTACLE_SHOTS to a folder to get the pictures";
    std::filesystem::create_directories(dir);
    auto shoot = [&](const std::string& name) { screenshot(std::string(dir) + "/" + name + ".png"); };
    pickUp("hacke", 60);
    walkAlong(false, kLaneY);
    walkUpTo("fels1");
    tick(20);
    shoot("scene_strike_offered");
    for (int blow = 1; blow <= 4; ++blow) {
        until([&] { return strikeOffered("fels1"); }, 300, "the strike button");
        tap(strikeButton("fels1"));
        if (blow == 3) {
            tick(40);
            shoot("scene_strike");
            tick(40);
            shoot("scene_rock_cracked");
        }
    }
    until([&] { return carryable("hacke").currentFrame() == 2; }, 100, "the pickaxe to lie");
    tick(20);
    shoot("scene_rock_split");
    pickUp("hacke", wrapper("hacke").x() > x() ? -60 : 60);
    walkAlong(false, kLaneY);
    walkUpTo("baum_faellen1");
    for (int blow = 1; blow <= 3; ++blow) {
        until([&] { return strikeOffered("baum_faellen1"); }, 300, "the strike button");
        tap(strikeButton("baum_faellen1"));
    }
    tick(150);
    shoot("scene_fir_falls");
    until([&] { return firstFir().currentLabel() == "gefallen"; }, 300, "the fir to fall");
    walkAlong(false, kLaneY);
    walkRightTo(firstFir().x() - 150);
    shoot("scene_over_the_fir");
}

}  // namespace
