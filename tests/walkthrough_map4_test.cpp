// The frozen heights played through the real game with the pointer only: the messenger crosses
// the cleft on the ice bridge and hands over the letter; stepping off the bridge's side drops it
// into the cleft, and the game-over card's button puts it back on the last ground before it.
#include <gtest/gtest.h>

#include <string>

#include "level_routes.h"

namespace {

using wm::Clip;
using wm::testing::kDown;
using wm::testing::kRight;
using wm::testing::kUp;
using wm::testing::kLeft;

class Map4Walkthrough : public wm::testing::LevelRoutes {
protected:
    // The player has just unlocked the fourth level.
    void SetUp() override {
        LevelRoutes::SetUp();
        enterWithScore("map4", 4);
    }
};

TEST_F(Map4Walkthrough, ThreePiecesOfWoodForTheFireMendTheBridgeToTheRecipient) {
    map4Route();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(fire().num("stadium"), 4);
    for (const char* wood : {"objekt1", "objekt2", "objekt3"}) EXPECT_LT(wrapper(wood).y(), -1000) << wood;

    deliver();
    Clip* success = find("success");
    ASSERT_NE(success, nullptr);
    until([&] { return success->isPlaying(); }, 300, "the success screen");
    EXPECT_EQ(savedScore(), 5);
}

// Before the fire has had its three pieces of wood the break in the bridge swallows the
// messenger, walking or jumping.
TEST_F(Map4Walkthrough, TheBrokenBridgeCannotBeCrossedBeforeTheFireBlazes) {
    using namespace wm::testing::map4_layout;
    walkAlong(false, kDeckY);
    walkUntil(kRight, [&] { return fell(); }, 2000, "the break");
    EXPECT_LT(x(), kCleftRight) << "walked over the break";
    carryOnAfterFall();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(x(), 2040);
    walkAlong(true, kCleftLeft - 60);
    jump(90);
    EXPECT_FALSE(staysUp(40)) << "jumped the break, down at " << x();
}

// In the fire's zone with wood, a tap on the wood does not put it down: the fire's button
// takes it. Outside the zone the wood is put down by a tap again.
TEST_F(Map4Walkthrough, TheFiresZoneKeepsTheWoodInTheHands) {
    using namespace wm::testing::map4_layout;
    pickUp("objekt3");
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, kFireZoneY);
    walkAlong(true, kFireZoneX);
    until([&] { return fireButton().currentLabel() == "erscheint"; }, 30, "the fire's button");
    EXPECT_EQ(state("kann_objekt_ablegen"), "nein");
    tick(3);
    Clip& touch = touchArea("objekt3");
    EXPECT_FALSE(touch.takesInput()) << "the wood offers no put-down here";
    wm::Rect b = touch.stageBounds();
    double px = b.x + b.w / 2, py = b.y + b.h / 2;
    Clip* hit = stage().hitTest(px, py);
    EXPECT_FALSE(hit && touch.contains(hit));
    stage().pointerDown(px, py);
    tick(2);
    stage().pointerUp(px, py);
    tick(3);
    EXPECT_EQ(state("charatraegt"), "holz") << "a tap on the wood in the fire's zone put it down";
    walkAlong(true, kFireZoneX - 300);
    tick(3);
    EXPECT_EQ(fireButton().currentLabel(), "verschwindet");
    EXPECT_EQ(state("kann_objekt_ablegen"), "ja") << "leaving the zone gives the put-down back";
    putDown("objekt3");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(state("charatraegt"), "nichts");
    EXPECT_EQ(fire().num("stadium"), 1);
}

TEST_F(Map4Walkthrough, SteppingOffTheMendedBridgeFallsAndComesBackBeforeTheCleft) {
    struct Case {
        const char* side;
        wm::testing::Stick off;
    };
    const Case cases[] = {
        {"the far side", kUp},
        {"the near side", kDown},
    };
    mendTheIceBridge();
    ASSERT_FALSE(HasFatalFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        // Onto the middle of the deck, then sideways off it.
        walkAlong(false, wm::testing::map4_layout::kDeckY);
        walkRightTo(2550);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(fell());
        walkUntil(c.off, [&] { return fell(); }, 200, "the drop");
        ASSERT_FALSE(HasFatalFailure());
        until([&] { return at("gameover").isPlaying(); }, 60, "the game over");

        carryOnAfterFall();
        ASSERT_FALSE(HasFatalFailure());
        // Back on the last ground before the cleft, standing, with the controls.
        EXPECT_DOUBLE_EQ(x(), 2040);
        EXPECT_DOUBLE_EQ(y(), 0);
        EXPECT_EQ(state("charazustand"), "anland");
        EXPECT_TRUE(shadow().visible());
    }
}

}  // namespace
