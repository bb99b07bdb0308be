// The mountain pastures played through the shipped content: across the plank bridge, over the
// crevasse with the jump button, the letter handed over at the hut; falls off the bridge and into
// the crevasse bring the character back at the last respawn point it passed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

using namespace wm::testing::mountains1_layout;

class Mountains1Walkthrough : public LevelRoutes {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        enterWithScore("mountains1", 2);
    }
};

TEST_F(Mountains1Walkthrough, ThePigFedTwiceWalksOffAndTheWayLeadsToTheHutWhereTheLetterIsHandedOver) {
    mountains1Route();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(at("appcam/app/sperre").y(), 4000) << "the barrier is gone";
    EXPECT_GT(at("appcam/app/schwein_wandoben").y(), 2000) << "the pig's walls are gone";
    EXPECT_GT(at("appcam/app/schwein_wandunten").y(), 2000);
    for (const char* apple : {"frucht1", "frucht2"}) {
        EXPECT_EQ(carryable(apple).currentLabel(), "standbyfertig") << apple << " is eaten";
        EXPECT_LT(wrapper(apple).y(), -1000) << apple << " is out of play";
    }
    deliver();
    until([&] { return savedScore() == 3; }, 30, "the progress to be saved");
    Clip& screen = *shell().child("success");
    until([&] { return screen.isPlaying(); }, 300, "the success screen");
}

TEST_F(Mountains1Walkthrough, ThePassStaysShutUntilThePigHasEatenBothApples) {
    using namespace mountains1_layout;
    // Straight along the lane, as the way went before there was a pig: the pass stops it.
    walkRightTo(kRespawnBridge + 40);
    walk(kRight, 300);
    EXPECT_LT(x(), kPassLeft) << "walked through the pig";
    // Jumping at it does not pass it either, however long the spring is held.
    for (int held : {10, 60, 90}) {
        SCOPED_TRACE("held " + std::to_string(held));
        jump(held);
        tick(20);
        walk(kRight, 40);
        EXPECT_LT(x(), kPassRight) << "jumped past the pig";
    }
    // With empty hands the pig wants nothing; nor after one apple does it let anyone by.
    walkAlong(true, kPigZoneX);
    walkAlong(false, kPassY);
    tick(3);
    EXPECT_EQ(pigButton().currentLabel(), "verschwindet");
    pickUp("frucht2", 0);
    ASSERT_FALSE(HasFatalFailure());
    feedThePig();
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, kPassY);
    walk(kRight, 200);
    EXPECT_LT(x(), kPassRight) << "one apple opened the pass";
}

TEST_F(Mountains1Walkthrough, AFallBringsTheCharacterBackAtTheLastRespawnPointPassed) {
    struct Case {
        const char* where;
        std::function<void()> getThere;
        double respawnX;
    };
    const Case cases[] = {
        {"off the bridge's upper side", [&] { walkRightTo(kBridgeX); walk(kUp, 40); }, kRespawnStart},
        {"off the bridge's lower side", [&] { walkRightTo(kBridgeX); walk(kDown, 40); }, kRespawnStart},
        {"walking into the crevasse",
         [&] {
             feedThePigTwice();
             walkAlong(false, kPassY);
             walkToTheCrevasse();
             // A step onto the lip is forgiven; walking on is not.
             walkUntil(kRight, [&] { return at("gameover").isPlaying(); }, 100, "the fall");
         },
         kRespawnCrevasse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        enterWithScore("mountains1", 2);
        c.getThere();
        until([&] { return state("charazustand") == "totfallen"; }, 20, "the fall");
        carryOnAfterFall();
        if (HasFatalFailure()) return;
        EXPECT_EQ(x(), c.respawnX);
        EXPECT_EQ(y(), kRespawnY);
        EXPECT_EQ(state("charazustand"), "anland");
        walk(kRight, 20);
        EXPECT_GT(x(), c.respawnX + 40) << "the controls work again";
    }
}

TEST_F(Mountains1Walkthrough, HowLongTheJumpButtonIsHeldDecidesTheCrevasse) {
    struct Case {
        int held;
        bool crosses;
    };
    const Case cases[] = {
        {10, true},    // the weakest jump already clears it
        {90, true},    // a full charge lands far beyond
        {160, false},  // held too long: the jump fizzles on the spot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held));
        enterWithScore("mountains1", 2);
        feedThePigTwice();
        if (HasFatalFailure()) return;
        walkAlong(false, kPassY);
        walkToTheCrevasse();
        double before = x();
        jump(c.held);
        EXPECT_TRUE(staysUp(40)) << "fell at " << x();
        if (c.crosses)
            EXPECT_GT(x(), (kCrevasseLeft + kCrevasseRight) / 2) << "came down short of the middle";
        else
            EXPECT_NEAR(x(), before, 1);
    }
}

}  // namespace
