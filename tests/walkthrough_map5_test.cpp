// The watchers' land played through the real game with the pointer only: the messenger keeps out
// of both wolves' sight on the way to the recipient, splits the boulder in the pass and fells the
// poplar across the last gorge with the pickaxe, and hands over the letter; walking into a wolf's
// sight gets it caught, and the continue button puts it back on its respawn point. Without the
// pickaxe the pass stays shut; split, it stays open after a capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "level_routes.h"

namespace {

using wm::Clip;
using wm::testing::kDown;
using wm::testing::kRight;
using wm::testing::kUp;
using wm::testing::Stick;
namespace map5_layout = wm::testing::map5_layout;

class Map5Walkthrough : public wm::testing::LevelRoutes {
protected:
    // The player has just unlocked the last level.
    void SetUp() override {
        LevelRoutes::SetUp();
        enterWithScore("map5", 5);
    }

    Clip& weiter() { return at("btn_weiter"); }
    bool inView(Clip& c) {
        wm::Rect b = c.stageBounds();
        return b.y >= 0 && b.y + b.h <= 720;
    }
};

TEST_F(Map5Walkthrough, SneaksPastBothWolvesAndDeliversTheLetter) {
    map5Route();
    ASSERT_FALSE(HasFatalFailure());

    deliver();
    until([&] { return savedScore() == 6; }, 60, "the progress to be saved");
    EXPECT_FALSE(caught());
    // The last level ends with its closing pages and the credits, not the success screen.
    readTheEnding();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(find("success")) << "the success screen belongs to the other levels";
    EXPECT_TRUE(playing("menuChannel"));
    EXPECT_EQ(savedScore(), 6);
}

TEST_F(Map5Walkthrough, CaughtInSightComesBackOnTheRespawnPoint) {
    // Straight along the middle of the track, past the first respawn point, into the first
    // wolf's left sight: it sees the messenger as soon as it looks that way.
    walkUntil(kRight, [&] { return caught(); }, 2000, "the first wolf's sight");
    ASSERT_FALSE(HasFatalFailure());
    Clip& wolf = at("appcam/app/enemy");
    until([&] { return wolf.child("chara")->currentLabel() == "erwischt"; }, 20, "the wolf's catching pose");
    EXPECT_LE(x(), wolf.x());
    EXPECT_FALSE(inView(weiter()));

    // The continue button comes into view once the sequence waits for it, with the messenger
    // already back on the respawn point it passed.
    until([&] { return !capture().isPlaying() && capture().currentFrame() > 1; }, 300, "the continue button");
    ASSERT_TRUE(inView(weiter()));
    EXPECT_FALSE(wolf.isPlaying());
    EXPECT_DOUBLE_EQ(x(), 900);
    EXPECT_DOUBLE_EQ(y(), 130);

    tap(weiter());
    until([&] { return controlsFree(); }, 200, "the controls to come back");
    EXPECT_FALSE(inView(weiter()));
    EXPECT_TRUE(wolf.isPlaying());
    EXPECT_EQ(state("charazustand"), "anland");
    EXPECT_DOUBLE_EQ(shadow().x(), 900);
    EXPECT_DOUBLE_EQ(shadow().y(), 130);

    // And the messenger walks on from there.
    walkUntil(kUp, [&] { return y() <= 100; }, 100, "a step up from the respawn point");
}

// The old way along the low lane ends at the boulder in the pass: without the pickaxe the
// messenger gets no further, unseen.
TEST_F(Map5Walkthrough, WithoutThePickaxeTheBoulderShutsThePass) {
    constexpr double kPassLeft = 2320;
    sneak(kDown, [&] { return y() >= 120; }, "the low lane");
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, map5_layout::kLowLaneY);
    double farthest = x();
    pressStick(kRight);
    for (int i = 0; i < 700 && !caught(); ++i) {
        tick();
        farthest = std::max(farthest, x());
    }
    releaseStick(kRight);
    EXPECT_FALSE(caught());
    EXPECT_LT(farthest, kPassLeft + 60) << "got into the pass";
    EXPECT_EQ(strikeButton("fels").currentLabel(), "verschwindet");
    EXPECT_EQ(obstacle("fels").num("stadium"), 1);
}

// Caught with the pickaxe past the split boulder: the messenger comes back on the respawn point
// beyond the pass, the pickaxe lies where it was caught, and the pass stays open.
TEST_F(Map5Walkthrough, TheSplitBoulderStaysSplitAfterACapture) {
    map5ThroughThePass();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(state("charatraegt"), "apfelgelb");
    // Into the second wolf's sight over the low lane, and wait there until it looks this way.
    walkUntil(kRight, [&] { return caught() || x() >= 2900; }, 400, "the second wolf's low sight");
    until([&] { return caught(); }, 700, "the second wolf to look this way");
    const double caughtX = x();
    until([&] { return !capture().isPlaying() && capture().currentFrame() > 1; }, 300, "the continue button");
    tap(weiter());
    until([&] { return controlsFree(); }, 200, "the controls to come back");
    EXPECT_DOUBLE_EQ(x(), 2700);
    EXPECT_DOUBLE_EQ(y(), 130);
    EXPECT_EQ(obstacle("fels").num("stadium"), 5);
    for (const char* wall : {"wand_o", "wand_u", "wand_l", "wand_r"})
        EXPECT_GT(at("appcam/app/" + std::string(wall)).y(), 4000) << wall;
    until([&] { return carryable("hacke").currentFrame() == 2; }, 60, "the pickaxe to lie");
    EXPECT_NEAR(std::abs(wrapper("hacke").x() - caughtX), 30, 12) << "beside the spot of the capture";
    // Back through the open pass.
    walkAlong(true, 2200);
    EXPECT_LT(x(), 2210);
    EXPECT_FALSE(caught());
}

}  // namespace
