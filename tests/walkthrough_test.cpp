// The tutorial played through the shipped content: walking with the joystick each way, the
// thirteen tips as a new player meets them (the telescope, the barrier it opens, the jump, the
// apple picked up and put down, the hand-over), the barrier against a player who walked past the
// telescope and against the fastest move, and falling into the chasm and coming back at the
// respawn point.
#include <gtest/gtest.h>

#include <algorithm>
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

// A new player who waits for each tip's text and then does what it says. Each tip comes in
// turn, from the pigeon's greeting to the goodbye after the hand-over.
TEST_F(TutorialWalkthrough, ANewPlayerFollowsTheThirteenTipsToTheHandOver) {
    Clip& tips = at("tutorial");
    Clip& text = *tips.child("txt_blase");
    Clip& bubble = *tips.child("blase");
    // The tip on show and its text up in the bubble.
    auto readTip = [&](int tip, int limit = 200) {
        SCOPED_TRACE("tip " + std::to_string(tip));
        ASSERT_EQ(tips.currentFrame(), tip);
        until([&] { return text.visible() && text.currentFrame() == tip; }, limit, "the text of tip " + std::to_string(tip));
    };
    auto walkToTip = [&](int tip) {
        walkUntil(kRight, [&] { return tips.currentFrame() == tip; }, 600, "tip " + std::to_string(tip));
        readTip(tip);
    };

    // The pigeon's greeting comes after the intro flight.
    readTip(1, 400);
    EXPECT_EQ(state("tutorialchart"), "1");
    walkToTip(2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(state("tutorialchart"), "2");

    // The telescope: the look shows tip 3, its end tip 4 and opens the barrier.
    Clip& barrier = at("appcam/app/tutorialsperre");
    const double barrierY = barrier.y();
    startALook();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tips.currentFrame(), 3);
    readTip(3);
    ASSERT_FALSE(HasFatalFailure());
    Clip& target = *level().clipRef("kameraziel");
    Clip& recipient = at("appcam/app/empfanger");
    EXPECT_EQ(target.x(), recipient.x());
    EXPECT_EQ(target.y(), recipient.y() - 270);
    EXPECT_EQ(barrier.y(), barrierY) << "the barrier stands while the player looks";
    endTheLook();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tips.currentFrame(), 4);
    EXPECT_EQ(state("tutorialchart"), "4");
    EXPECT_EQ(barrier.y(), barrierY + 4000);
    EXPECT_EQ(at("appcam/app/taube2").x(), 3287);
    readTip(4);
    ASSERT_FALSE(HasFatalFailure());

    // The jump: tips 5 and 6 leave the chart at 4; the landing closes the bubble (tip 7).
    walkToTip(5);
    ASSERT_FALSE(HasFatalFailure());
    walkToTip(6);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(state("tutorialchart"), "4");
    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tips.currentFrame(), 7) << "the landing closes the jump's tip";
    tick(120);
    EXPECT_EQ(bubble.currentFrame(), 93);
    EXPECT_FALSE(bubble.isPlaying());
    EXPECT_FALSE(text.visible()) << "tip 7 shows no text";
    // Tip 8 reopens the bubble, quicker than a new one comes.
    walkUntil(kRight, [&] { return tips.currentFrame() == 8; }, 200, "tip 8");
    readTip(8, 60);
    ASSERT_FALSE(HasFatalFailure());

    // The apple: tips 9 and 10 on the way to it, 11 when it is picked up, 12 when put down.
    walkToTip(9);
    ASSERT_FALSE(HasFatalFailure());
    walkToTip(10);
    ASSERT_FALSE(HasFatalFailure());
    pickUp("frucht");
    ASSERT_FALSE(HasFatalFailure());
    readTip(11);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(state("charatraegt"), "apfelrot");
    putDown("frucht");
    ASSERT_FALSE(HasFatalFailure());
    readTip(12);
    ASSERT_FALSE(HasFatalFailure());

    // Through the open barrier to the recipient; the hand-over brings the last tip.
    Clip& button = handOverButton();
    walkUntil(kRight, [&] { return button.currentLabel() == "erscheint"; }, 600, "the hand-over button");
    EXPECT_GT(x(), tutorial_layout::kBarrierX);
    tap(button);
    until([&] { return state("brief") == "ausgeliefert"; }, 60, "the letter to be delivered");
    EXPECT_EQ(tips.currentFrame(), 13);
    EXPECT_EQ(state("tutorialchart"), "13");
    readTip(13);
    EXPECT_EQ(savedScore(), 2);
}

// Carrying before the apple's tips have come moves no tip: the wood picked up and put down on
// the way to the chasm leaves the tips where the path put them.
TEST_F(TutorialWalkthrough, PickingSomethingUpBeforeTheApplesTipsMovesNoTip) {
    lookThroughTheTelescope();
    ASSERT_FALSE(HasFatalFailure());
    pickUp("holz");
    ASSERT_FALSE(HasFatalFailure());
    const int tip = at("tutorial").currentFrame();
    const std::string chart = state("tutorialchart");
    EXPECT_LT(tip, 10);
    tick(10);
    putDown("holz");
    ASSERT_FALSE(HasFatalFailure());
    tick(10);
    EXPECT_EQ(at("tutorial").currentFrame(), tip);
    EXPECT_EQ(state("tutorialchart"), chart);
}

// A player who walks past the telescope meets the barrier with the tips long past the look's.
// The way on stays open to them: a look that ends opens the barrier whichever tip shows.
TEST_F(TutorialWalkthrough, APlayerWhoSkippedTheTelescopeComesBackAndTheLookStillOpensTheWay) {
    using namespace tutorial_layout;
    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    walk(kRight, 200);
    tick(30);
    EXPECT_LT(x(), kBarrierX) << "the barrier holds";
    EXPECT_GT(x(), kBarrierX - 100) << "and stops the messenger right before it";
    const std::string chart = state("tutorialchart");
    const int tip = at("tutorial").currentFrame();
    EXPECT_GE(tip, 8);

    // Back over the chasm to the telescope.
    walkUntil(kLeft, [&] { return shadow().x() - kShadowHalf <= kChasmRight + 50; }, 400, "the chasm's far lip");
    jump(10);
    tick(10);
    ASSERT_EQ(state("charazustand"), "anland") << "came down at " << shadow().x();
    walkUntil(kLeft, [&] { return lookButton().currentLabel() == "erscheint"; }, 400, "the telescope's button");
    tap(lookButton());
    ASSERT_EQ(state("durchfernrohrkucken"), "ja");
    tick(70);
    endTheLook();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(at("tutorial").currentFrame(), tip) << "no tip of the telescope's comes back";
    EXPECT_EQ(state("tutorialchart"), chart);

    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    walkUntil(kRight, [&] { return handOverButton().currentLabel() == "erscheint"; }, 600, "the hand-over button");
    EXPECT_GT(x(), kBarrierX);
}

// The barrier is as deep as the outer walls: neither the longest jump nor a jump with the walk
// going on under it gets past before the look has opened it, at whichever tick of the wall's
// nine-tick loop the jump meets it.
TEST_F(TutorialWalkthrough, NoJumpPassesTheClosedBarrier) {
    using namespace tutorial_layout;
    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    double farthest = 0;
    auto watch = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            tick();
            farthest = std::max(farthest, x());
        }
    };
    struct Try {
        int backTicks;   // a walk back first, for a run-up
        bool walkOn;     // the walk goes on under the jump
    };
    std::vector<Try> tries;
    for (int phase = 0; phase < 9; ++phase) {
        tries.push_back({10 + 3 * phase, false});
        tries.push_back({12 + phase, true});
    }
    for (const Try& t : tries) {
        SCOPED_TRACE(std::string(t.walkOn ? "the walk going on under a full jump" : "a full jump") + " after " +
                     std::to_string(t.backTicks) + " ticks back");
        walk(kRight, 150);   // up against the barrier
        if (t.backTicks) walk(kLeft, t.backTicks);
        walk(kRight, 2);     // facing it
        auto spring = pointOn(at("steuerungoben"));
        ASSERT_TRUE(spring);
        stage().pointerDown(spring->x, spring->y);
        watch(80);   // the full charge
        if (t.walkOn) {
            // The finger slides off the spring (the charge stays), pushes the stick and comes
            // back onto the spring to let go there: the walk goes on under the jump.
            stage().pointerMove(spring->x - 300, spring->y - 250);
            watch(1);
            stage().pointerUp(spring->x - 300, spring->y - 250);
            watch(2);
            Point c = stickCentre();
            stage().pointerDown(c.x, c.y);
            watch(1);
            stage().pointerMove(c.x + kRight.dx, c.y);
            watch(t.backTicks - 6);
            stage().pointerMove(spring->x, spring->y);
            watch(1);
        }
        stage().pointerUp(spring->x, spring->y);
        watch(110);
        walk({"nichts", 0, 0}, 1);
        watch(60);
        EXPECT_LT(x(), kBarrierX) << "ended past the barrier";
        EXPECT_LT(farthest, kBarrierX + 160) << "got through the barrier's wall";
        EXPECT_EQ(state("charazustand"), "anland");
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
    // It waits until the pigeon's tips, which lag behind a player this quick, have been read.
    until([&] { return screen->isPlaying(); }, 2000, "the success screen");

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
