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

class Map4Walkthrough : public wm::testing::LevelRoutes {
protected:
    // The player has just unlocked the fourth level.
    void SetUp() override {
        LevelRoutes::SetUp();
        enterWithScore("map4", 4);
    }
};

TEST_F(Map4Walkthrough, CrossesTheIceBridgeAndDeliversTheLetter) {
    map4Route();
    ASSERT_FALSE(HasFatalFailure());

    deliver();
    Clip* success = find("success");
    ASSERT_NE(success, nullptr);
    until([&] { return success->isPlaying(); }, 300, "the success screen");
    EXPECT_EQ(savedScore(), 5);
}

TEST_F(Map4Walkthrough, SteppingOffTheBridgeFallsAndComesBackBeforeTheCleft) {
    struct Case {
        const char* side;
        wm::testing::Stick off;
    };
    const Case cases[] = {
        {"the far side", kUp},
        {"the near side", kDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        // Onto the middle of the deck, then sideways off it.
        walkRightTo(2550);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(fell());
        walkUntil(c.off, [&] { return fell(); }, 200, "the drop");
        ASSERT_FALSE(HasFatalFailure());
        until([&] { return at("gameover").isPlaying(); }, 60, "the game over");

        carryOnAfterFall();
        ASSERT_FALSE(HasFatalFailure());
        // Back on the last ground before the cleft, standing, with the controls.
        EXPECT_DOUBLE_EQ(x(), 2120);
        EXPECT_DOUBLE_EQ(y(), 0);
        EXPECT_EQ(state("charazustand"), "anland");
        EXPECT_TRUE(shadow().visible());
    }
}

}  // namespace
