// The river woods played through the shipped content: a short jump over the stream, a charged
// jump over the wide river, the letter handed over at the cottage; walking into the water or
// jumping short brings the character back at the last respawn point it passed.
#include <gtest/gtest.h>

#include <string>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

using namespace wm::testing::map3_layout;

class Map3Walkthrough : public LevelRoutes {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        enterWithScore("map3", 3);
    }
};

TEST_F(Map3Walkthrough, TheBeaverFedTwiceFellsATreeAcrossTheRiverToTheCottage) {
    map3Route();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(level().y(), 0) << "the shake leaves the level where it was";
    for (const char* wood : {"objekt1", "objekt2"}) {
        EXPECT_EQ(carryable(wood).currentLabel(), "standbyfertig") << wood << " is eaten";
        EXPECT_LT(wrapper(wood).y(), -1000) << wood << " is out of play";
    }
    deliver();
    until([&] { return savedScore() == 4; }, 30, "the progress to be saved");
    Clip& screen = *shell().child("success");
    until([&] { return screen.isPlaying(); }, 300, "the success screen");
}

TEST_F(Map3Walkthrough, NoJumpCrossesTheRiverBeforeTheTreeLiesAcrossIt) {
    for (int held : {kQuick, kCharged, kFull}) {
        SCOPED_TRACE("held " + std::to_string(held));
        enterWithScore("map3", 3);
        crossTheStream();
        if (HasFatalFailure()) return;
        walkAlong(false, kTrunkY);
        walkToTheBank(kRiverLeft);
        if (HasFatalFailure()) return;
        EXPECT_EQ(level().num("respawnx"), kRespawnRiver);
        jump(held);
        EXPECT_FALSE(staysUp(40)) << "jumped the river, down at " << x();
        carryOnAfterFall();
        if (HasFatalFailure()) return;
        EXPECT_EQ(x(), kRespawnRiver);
        EXPECT_EQ(y(), kRespawnY);
    }
}

// Coming down in the river and taking off again at once does not hop across it in two, whatever
// the moment of the river's own test (a quick second press is a short jump, and a long one
// leaves the messenger standing in the water).
TEST_F(Map3Walkthrough, ASecondJumpFromTheWaterComesTooLate) {
    crossTheStream();
    ASSERT_FALSE(HasFatalFailure());
    auto p = pointOn(at("steuerungoben"));
    ASSERT_TRUE(p);
    for (int wait = 0; wait < 8; ++wait) {
        SCOPED_TRACE("waited " + std::to_string(wait));
        walkAlong(false, kTrunkY);
        walkToTheBank(kRiverLeft);
        if (HasFatalFailure()) return;
        tick(wait);
        stage().pointerDown(p->x, p->y);
        tick(90);
        stage().pointerUp(p->x, p->y);
        until([&] { return state("charaspringen") == "ja"; }, 10, "the take-off");
        until([&] { return state("charabewegung") == "stehen" || fell(); }, 80, "the landing");
        // Straight back onto the spring, as fast as a finger can.
        stage().pointerDown(p->x, p->y);
        tick();
        stage().pointerUp(p->x, p->y);
        bool fellIn = false;
        for (int t = 0; t < 80 && !fellIn; ++t) {
            tick();
            fellIn = at("gameover").isPlaying();
        }
        ASSERT_TRUE(fellIn) << "hopped over the river, at " << x();
        carryOnAfterFall();
        if (HasFatalFailure()) return;
    }
}

// One piece of wood only sets the beaver gnawing; the river stays, and only wood will do.
TEST_F(Map3Walkthrough, OnePieceOfWoodIsNotEnough) {
    crossTheStream();
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(true, kBeaverZoneX);
    walkAlong(false, kBeaverZoneY);
    tick(3);
    EXPECT_EQ(beaverButton().currentLabel(), "verschwindet") << "empty hands";
    pickUp("objekt1");
    ASSERT_FALSE(HasFatalFailure());
    feedTheBeaver();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(at("appcam/app/biber_ziel/biber/stand").currentLabel(), "knabbern");
    tick(900);
    EXPECT_GT(at("appcam/app/abgrund2").y(), 0) << "the river is still there";
}

TEST_F(Map3Walkthrough, WalkingIntoTheWaterIsAFall) {
    struct Case {
        const char* where;
        bool pastTheStream;
        double left;
        double respawnX;
    };
    const Case cases[] = {
        {"the stream", false, kStreamLeft, kRespawnStart},
        {"the river", true, kRiverLeft, kRespawnRiver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        enterWithScore("map3", 3);
        if (c.pastTheStream) crossTheStream();
        if (HasFatalFailure()) return;
        walkToTheBank(c.left);
        // A step onto the bank is forgiven; walking on is not.
        walkUntil(kRight, [&] { return at("gameover").isPlaying(); }, 100, "the fall");
        carryOnAfterFall();
        if (HasFatalFailure()) return;
        EXPECT_EQ(x(), c.respawnX);
        EXPECT_EQ(y(), kRespawnY);
        EXPECT_EQ(state("charazustand"), "anland");
        walk(kRight, 20);
        EXPECT_GT(x(), c.respawnX + 40) << "the controls work again";
    }
}

// Standing on the bank with the feet over the water's edge is forgiven, and steadily: the land
// under the lip puts the character back on its feet before it ever shows the fall.
TEST_F(Map3Walkthrough, StandingOnTheLipNeverShowsAFall) {
    walkRightTo(kStreamLeft + 30);
    ASSERT_EQ(state("charazustand"), "anland");
    tick(10);   // the stand trigger ends the walk
    Clip* figure = chara().child("figur");
    ASSERT_NE(figure, nullptr);
    for (int t = 0; t < 40; ++t) {
        tick();
        ASSERT_NE(figure->currentLabel(), "totfallen") << "tick " << t;
    }
    EXPECT_FALSE(at("gameover").isPlaying());
}

}  // namespace
