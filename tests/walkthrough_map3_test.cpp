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

TEST_F(Map3Walkthrough, TwoJumpsLeadToTheCottageWhereTheLetterIsHandedOver) {
    map3Route();
    ASSERT_FALSE(HasFatalFailure());
    deliver();
    until([&] { return savedScore() == 4; }, 30, "the progress to be saved");
    Clip& screen = *shell().child("success");
    until([&] { return screen.isPlaying(); }, 300, "the success screen");
}

TEST_F(Map3Walkthrough, TheWideRiverWantsACharge) {
    struct Case {
        int held;
        bool crosses;
    };
    const Case cases[] = {
        {kQuick, false},   // the weakest jump comes down in the water
        {kCharged, true},
        {kFull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held));
        enterWithScore("map3", 3);
        crossTheStream();
        if (HasFatalFailure()) return;
        walkToTheBank(kRiverLeft);
        jump(c.held);
        bool up = staysUp(40);
        EXPECT_EQ(up, c.crosses) << "came down at " << x();
        if (c.crosses) {
            EXPECT_GT(x(), kRiverRight - kShadowHalf) << "came down at " << x();
            continue;
        }
        carryOnAfterFall();
        if (HasFatalFailure()) return;
        EXPECT_EQ(x(), kRespawnRiver);
        EXPECT_EQ(y(), kRespawnY);
    }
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
