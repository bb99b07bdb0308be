// The tutorial played through the shipped content: walking with the joystick each way, jumping
// the chasm, handing over the letter, and falling into the chasm and coming back at the respawn
// point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

using namespace wm::testing::tutorial_layout;

class TutorialWalkthrough : public LevelRoutes {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        enterLevel("tutorial");
    }
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }
};

TEST_F(TutorialWalkthrough, TheCharacterArrivesAtItsStartAndWalksEachWay) {
    EXPECT_NEAR(chara().x(), kStartX, 1);
    EXPECT_NEAR(chara().y(), kStartY, 1);
    EXPECT_TRUE(chara().visible());

    struct Case {
        Stick stick;
        double dx, dy;   // the sign of the move along each axis
    };
    const Case cases[] = {
        {kRight, 1, 0},
        {kDown, 0, 1},
        {kLeft, -1, 0},
        {kUp, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stick.direction);
        double x0 = chara().x(), y0 = chara().y();
        walk(c.stick, 20);
        EXPECT_EQ(state("charablickrichtung"), c.stick.direction);
        EXPECT_EQ(state("charabewegung"), "stehen") << "letting go stops the walk";
        double mx = chara().x() - x0, my = chara().y() - y0;
        EXPECT_GT(mx * c.dx + my * c.dy, 40) << "moved " << mx << ", " << my;
        EXPECT_NEAR(c.dx == 0 ? mx : my, 0, 0.01) << "a straight walk stays on its axis";
        EXPECT_EQ(shadow().x(), chara().x());
        EXPECT_EQ(shadow().y(), chara().y());
    }
}

TEST_F(TutorialWalkthrough, JumpTheChasmReachTheRecipientAndDeliver) {
    tutorialRoute();
    ASSERT_FALSE(HasFatalFailure());

    Clip& button = handOverButton();
    ASSERT_EQ(button.currentLabel(), "erscheint");
    EXPECT_EQ(state("brief"), "nicht_ausgeliefert");
    // Walking on, the messenger stops a step short of the recipient, its button still showing.
    walk(kRight, 120);
    EXPECT_LT(x(), at("appcam/app/empfanger").x() - 140) << "walked into the recipient";
    EXPECT_EQ(button.currentLabel(), "erscheint");
    tap(button);
    EXPECT_EQ(at("controlverbot").currentLabel(), "an") << "the hand-over takes the controls";

    until([&] { return savedScore() == 2; }, 30, "the progress to be saved");
    until([&] { return state("brief") == "ausgeliefert"; }, 60, "the letter to be delivered");
    Clip* screen = find("success");
    ASSERT_NE(screen, nullptr);
    until([&] { return screen->isPlaying(); }, 120, "the success screen");

    // The progress survives a restart of the game.
    EXPECT_EQ(complaints(), std::vector<std::string>{});
    boot();
    EXPECT_EQ(savedScore(), 2);
}

TEST_F(TutorialWalkthrough, FallIntoTheChasmAndComeBackAtTheRespawnPoint) {
    walkToTheChasm();
    EXPECT_EQ(level().num("respawnx"), kRespawnX) << "passing the respawn point records it";

    walkUntil(kRight, [&] { return state("charazustand") == "totfallen"; }, 60, "the fall");
    Clip& gameover = at("gameover");
    until([&] { return gameover.child("btn") && !gameover.isPlaying(); }, 200, "the game-over button");
    EXPECT_EQ(at("controlverbot").currentLabel(), "an");

    tap(*gameover.child("btn"));
    until([&] { return controlsFree(); }, 100, "the controls to come back");
    EXPECT_EQ(state("charazustand"), "anland");
    EXPECT_NEAR(chara().x(), kRespawnX, 1);
    EXPECT_NEAR(chara().y(), kRespawnY, 1);
    EXPECT_EQ(shadow().x(), chara().x());
    EXPECT_TRUE(chara().visible());

    // And the walk goes on from there.
    double x0 = chara().x();
    walk(kRight, 10);
    EXPECT_GT(chara().x(), x0);
}

}  // namespace
