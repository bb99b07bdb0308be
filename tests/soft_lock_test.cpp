// Where a player could be left stuck in the shipped levels: at the recipient with something in
// the hands, with two objects claimed at once, and with an eaten object that comes back into
// sight. Played through the controls (a finger, the keyboard or a pad), as a player would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "runtime/stage.h"

using namespace wm;
using namespace wm::testing;

namespace {

// ---- at the recipient with something in the hands ------------------------------------------

enum class By { Finger, Keyboard, Gamepad };

struct CarriedCase {
    const char* level;
    const char* object;   // what the messenger brings along to the recipient
    By by;
};

std::string caseName(const CarriedCase& c) {
    const char* by = c.by == By::Finger ? "Finger" : c.by == By::Keyboard ? "Keyboard" : "Gamepad";
    return std::string(c.level) + "_" + c.object + "_" + by;
}

class CarryingToTheRecipient : public KeysFixture, public ::testing::WithParamInterface<CarriedCase> {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        hands = GetParam().by == By::Finger ? Hands::Pointer : GetParam().by == By::Keyboard ? Hands::Keys : Hands::Pad;
    }

    bool inTheZone() { return Stage::overlaps(shadow(), at("appcam/app/empfanger/brief_interaktion")); }
    bool delivered() { return state("brief") == "ausgeliefert"; }
    // The game waits for the player: the controls are there and the object rests (lying or in
    // the hands), not halfway through a pick-up or a put-down.
    bool waitsForThePlayer() {
        const int f = carryable(GetParam().object).currentFrame();
        return controlsFree() && (f == 2 || f == 16);
    }

    // The tutorial: the look opens the way, the wood is fetched and carried over the chasm.
    void tutorialWithTheWood() {
        lookThroughTheTelescope();
        if (HasFatalFailure()) return;
        pickUp("holz");
        if (HasFatalFailure()) return;
        walkAlong(false, tutorial_layout::kStartY);
        walkRightTo(tutorial_layout::kChasmLeft - tutorial_layout::kShadowHalf - 50);
        jump(60);
        tick(10);
        ASSERT_EQ(state("charazustand"), "tragen") << "landed at " << x();
        walkUntil(kRight, [&] { return inTheZone() || fell(); }, 800, "the recipient");
        ASSERT_FALSE(fell());
    }

    void bringItAlong() {
        const CarriedCase& c = GetParam();
        if (std::string(c.level) == "tutorial") {
            enterLevel("tutorial");
            if (!HasFatalFailure()) tutorialWithTheWood();
        } else {
            enterWithScore("map4", 4);
            if (HasFatalFailure()) return;
            mendTheIceBridge();
            if (HasFatalFailure()) return;
            crossTheIceBridge();
            if (HasFatalFailure()) return;
            map4BeyondTheBridge(true);
        }
        if (HasFatalFailure()) return;
        until([&] { return inTheZone(); }, 60, "the hand-over zone");
        tick(5);
        ASSERT_EQ(carryable(c.object).currentFrame(), 16) << "arrived with " << c.object << " in the hands";
    }
};

TEST_P(CarryingToTheRecipient, TheLetterIsStillHandedOver) {
    bringItAlong();
    ASSERT_FALSE(HasFatalFailure());
    const char* object = GetParam().object;
    if (const char* dir = std::getenv("WM_RECIPIENT_SHOTS"))
        screenshot(std::string(dir) + "/" + caseName(GetParam()) + "_arrived.png");
    if (hands == Hands::Pointer) {
        // Put down, the button shows; picked up again inside the zone, the button stays, and a
        // tap on it hands the letter over with the object in the hands.
        putDown(object);
        ASSERT_FALSE(HasFatalFailure());
        until([&] { return handOverButton().currentLabel() == "erscheint"; }, 30, "the hand-over button");
        tap(touchArea(object));
        until([&] { return carryable(object).currentFrame() == 16; }, 30, "the pick-up");
        ASSERT_EQ(handOverButton().currentLabel(), "erscheint");
        tap(handOverButton());
    } else {
        // Each press of the use button does something, and the game comes back to the player
        // until the letter is on its way.
        for (int press = 1; !delivered(); ++press) {
            ASSERT_LE(press, 3) << "the use button never handed the letter over";
            button(true, "use");
            tick(2);
            button(false, "use");
            tick();
            until([&] { return delivered() || waitsForThePlayer(); }, 200, "the game to wait for the player again");
        }
    }
    until([&] { return delivered(); }, 200, "the letter to be handed over");
    // The success screen waits for the pigeon's last tip to have been read.
    until([&] { return find("success") && find("success")->isPlaying(); }, 2000, "the success screen");
    EXPECT_EQ(state("charatraegt"), "nichts");
    EXPECT_EQ(carryable(object).currentFrame(), 2) << "what the hands held lies beside the recipient";
    EXPECT_EQ(complaints(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    ToolAndWood, CarryingToTheRecipient,
    ::testing::Values(CarriedCase{"tutorial", "holz", By::Finger},
                      CarriedCase{"tutorial", "holz", By::Keyboard},
                      CarriedCase{"tutorial", "holz", By::Gamepad},
                      CarriedCase{"map4", "hacke", By::Finger},
                      CarriedCase{"map4", "hacke", By::Keyboard},
                      CarriedCase{"map4", "hacke", By::Gamepad}),
    [](const ::testing::TestParamInfo<CarriedCase>& p) { return caseName(p.param); });

// ---- one object in the hands, however fast the taps come -------------------------------------

// Two objects of a level brought side by side: the first carried to the second and put down
// there, so that both lie in reach of the messenger standing between them.
struct PairCase {
    const char* level;
    int score;           // saved before the level starts
    const char* first;   // carried over to the second
    const char* second;
    double beside;       // where the messenger stands to put the first down: the second's x + this
};

class TwoObjectsInReach : public LevelRoutes, public ::testing::WithParamInterface<PairCase> {
protected:
    void bringThemTogether() {
        const PairCase& c = GetParam();
        const std::string level = c.level;
        enterWithScore(level, c.score);
        if (HasFatalFailure()) return;
        if (level == "map3") crossTheStream();
        if (level == "map5") {
            walkUntil(kDown, [&] { return y() >= 120; }, 200, "the low lane");
            walkAlong(false, map5_layout::kLowLaneY);
        }
        if (HasFatalFailure()) return;
        pickUp(c.first);
        if (HasFatalFailure()) return;
        Clip& second = wrapper(c.second);
        if (level == "mountains1") {
            // Along the plank bridge's lane.
            walkAlong(false, mountains1_layout::kStartY);
            walkRightTo(mountains1_layout::kRespawnBridge + 40);
        }
        if (level == "map4") walkAlong(false, 0);   // the lane along the fire's side of the cleft
        walkAlong(true, second.x() + c.beside);
        walkAlong(false, second.y());
        ASSERT_FALSE(fell());
        putDown(c.first);
        if (HasFatalFailure()) return;
        until([&] { return touchArea(c.first).visible() && touchArea(c.second).visible(); }, 30, "both objects in reach");
    }
};

TEST_P(TwoObjectsInReach, TwoTapsInOneTickTakeOneObject) {
    bringThemTogether();
    ASSERT_FALSE(HasFatalFailure());
    const PairCase& c = GetParam();
    // Both taps land before the next tick: two fingers, or clicks queued behind a slow frame.
    for (const char* name : {c.first, c.second}) {
        auto p = pointOn(touchArea(name));
        ASSERT_TRUE(p) << name;
        stage().pointerDown(p->x, p->y);
        stage().pointerUp(p->x, p->y);
    }
    tick(30);
    EXPECT_EQ(carryable(c.first).currentFrame(), 16) << "the first tap takes its object";
    EXPECT_EQ(carryable(c.second).currentFrame(), 2) << "the second finds the hands taken";
    EXPECT_EQ(carryable(c.second).str("objektzustand"), "liegt");
    EXPECT_EQ(state("charazustand"), "tragen");
    EXPECT_EQ(state("charatraegt"), carryable(c.first).str("getragenesobjekt"));
    // Put down again, the other one can be taken.
    putDown(c.first);
    ASSERT_FALSE(HasFatalFailure());
    until([&] { return touchArea(c.second).visible(); }, 30, "the second in reach");
    tap(touchArea(c.second));
    until([&] { return carryable(c.second).currentFrame() == 16; }, 30, "the second pick-up");
    EXPECT_EQ(carryable(c.first).currentFrame(), 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, TwoObjectsInReach,
                         // The beaver's zone lies left of its second piece of wood: that one
                         // is put down beside from the right.
                         ::testing::Values(PairCase{"mountains1", 2, "frucht1", "frucht2", -60},
                                           PairCase{"map3", 3, "objekt1", "objekt2", 60},
                                           PairCase{"map4", 4, "objekt1", "objekt2", -60},
                                           PairCase{"map4", 4, "objekt3", "objekt2", 60},
                                           PairCase{"map5", 5, "apfel", "hacke", -60}),
                         [](const ::testing::TestParamInfo<PairCase>& p) {
                             return std::string(p.param.level) + "_" + p.param.first + "_" + p.param.second;
                         });

// ---- an eaten object is gone -----------------------------------------------------------------

class EatenObjects : public LevelRoutes {};

// The apple put down in the pig's zone, then taken up and fed at once: the pig eats it while the
// pick-up still lifts it towards the hands, and it stays eaten.
TEST_F(EatenObjects, AnAppleFedWhileItIsBeingPickedUpLeavesTheWorld) {
    using namespace mountains1_layout;
    enterWithScore("mountains1", 2);
    ASSERT_FALSE(HasFatalFailure());
    pickUp("frucht1");
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, kStartY);
    walkRightTo(kRespawnBridge + 40);
    walkAlong(false, kPassY);
    walkAlong(true, kPigZoneX);
    until([&] { return pigButton().currentLabel() == "erscheint"; }, 30, "the pig's button");
    putDown("frucht1");
    ASSERT_FALSE(HasFatalFailure());
    Clip& apple = wrapper("frucht1");
    const double lying = apple.y();

    until([&] { return touchArea("frucht1").visible(); }, 30, "the apple in reach");
    auto p = pointOn(touchArea("frucht1"));
    ASSERT_TRUE(p);
    stage().pointerDown(p->x, p->y);
    stage().pointerUp(p->x, p->y);
    until([&] { return pigButton().currentLabel() == "erscheint"; }, 5, "the pig's button for the apple being taken");
    ASSERT_LT(carryable("frucht1").currentFrame(), 16) << "the pick-up is still running";
    auto b = pointOn(pigButton());
    ASSERT_TRUE(b);
    stage().pointerDown(b->x, b->y);
    stage().pointerUp(b->x, b->y);
    tick(30);
    EXPECT_EQ(pig().num("stadium"), 2);
    EXPECT_EQ(carryable("frucht1").currentLabel(), "standbyfertig");
    EXPECT_LT(apple.y(), lying - 1000) << "the eaten apple is out of the world";
    EXPECT_FALSE(carryable("frucht1").visible()) << "and out of sight";
    EXPECT_EQ(state("charatraegt"), "nichts");
}

}  // namespace
