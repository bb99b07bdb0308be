// Jumping: the charge of the held jump button, the jump clip's flight, and the character's pose
// chosen from the level state.
#include <cmath>

#include "level/joystick.h"
#include "walk_fixture.h"

using namespace walktest;
using wm::Clip;

namespace {

// Each helper looks its clip up afresh, because a test may boot the level again or the figure may
// switch its label, and a pointer kept from before would then refer to the wrong clip.
class Jump : public LevelTest {
protected:
    // Null when there is no figure or the figure shows no "sprung" child, so tests assert on the
    // result before they use it.
    Clip* jumpClip() { return figure() ? figure()->child("sprung") : nullptr; }
    Clip* stand() { return figure() ? figure()->child("stand") : nullptr; }
    // Dereferences without a check, so the level must already hold this clip.
    Clip& hideClip() { return *kid("sprungbtn_weg"); }
};

TEST_F(Jump, TheChargeFollowsHowLongTheButtonIsHeld) {
    struct Charge {
        int held;   // ticks between press and release
        double speed;
    };
    // The rows sit in pairs on both sides of each step: 31 ticks still give 5 and 32 give 6, 138
    // still give 10 and 139 drop to 0. The 260 row shows that an overlong hold stays at 0.
    const Charge cases[] = {
        {0, 5}, {31, 5}, {32, 6}, {49, 6}, {50, 7}, {60, 7}, {61, 8},
        {69, 8}, {70, 9}, {76, 9}, {77, 10}, {138, 10}, {139, 0}, {260, 0},
    };
    for (const Charge& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held));
        // A fresh level for each row, so that no charge or jump from the row before is carried
        // over.
        boot(kLevelMovie);
        press(kButtonX, kButtonY);
        ticks(c.held);
        EXPECT_EQ(button().currentLabel(), "press");
        EXPECT_EQ(root().num("sprunggeschwindigkeit"), c.speed) << "while held";
        release(kButtonX, kButtonY);
        // A charge still running after the release would show here: the 31-tick row would pass the
        // step at 32 and read 6 instead of 5.
        ticks(5);
        EXPECT_EQ(root().num("sprunggeschwindigkeit"), c.speed) << "after the release";
        // The vertical speed is the same for each charge, even the one that has dropped to 0.
        EXPECT_DOUBLE_EQ(root().num("sprunggeschwindigkeity"), 3.5);
    }
}

// Until the first press the bubble rests, whether the button shows its ready or its walking look.
TEST_F(Jump, TheBubbleRestsUntilTheButtonIsPressed) {
    Clip* bubble = button().child("federblase");
    ASSERT_NE(bubble, nullptr);
    ticks(20);
    EXPECT_EQ(button().currentLabel(), "aktiv");
    EXPECT_EQ(bubble->currentLabel(), "ende");
    EXPECT_FALSE(bubble->isPlaying());
    // The bubble found under the first label is checked again under this one, so the switch must
    // neither start it nor move it.
    button().gotoAndStop("laufen");
    ticks(20);
    EXPECT_EQ(bubble->currentLabel(), "ende");
    EXPECT_FALSE(bubble->isPlaying());
}

TEST_F(Jump, APressCrouchesAndRunsTheBubbleAReleasePlaysTheHideClip) {
    press(kButtonX, kButtonY);
    Clip* bubble = button().child("federblase");
    ASSERT_NE(bubble, nullptr);
    // Checked before any tick: the press itself has to put the bubble on frame 1 and set it
    // playing.
    EXPECT_EQ(bubble->currentFrame(), 1);
    EXPECT_TRUE(bubble->isPlaying());
    ASSERT_NE(stand(), nullptr);
    EXPECT_EQ(stand()->currentLabel(), "sprungansatz");
    ticks(3);
    release(kButtonX, kButtonY);
    EXPECT_EQ(button().currentLabel(), "release");
    EXPECT_EQ(bubble->currentLabel(), "ende");
    EXPECT_EQ(hideClip().currentFrame(), 1);
    EXPECT_TRUE(hideClip().isPlaying());
    // Longer than the 20 frames from 1 to 21, so the clip is seen resting on its last frame and
    // not just passing through it.
    ticks(30);
    EXPECT_EQ(hideClip().currentFrame(), 21);
    EXPECT_FALSE(hideClip().isPlaying());
}

TEST_F(Jump, AJumpCoversItsDistanceByChargeAndDirection) {
    struct Leap {
        int held;
        const char* direction;
        double dx, dy;
        // Added to the character's x as a plain number: 200 px ahead on the side faced, diagonals
        // included, but -1 for straight up or down, which puts the target one pixel to the left.
        double cameraLead;
    };
    // A flight is 48 steps. Sideways each step is the charge, so charge 5 gives 48 * 5 = 240; up
    // or down it is 3.5 whatever the charge, so 48 * 3.5 = 168. Diagonals take 0.7 of both: charge
    // 8 gives 384 * 0.7 = 268.8 across and 168 * 0.7 = 117.6 down. A fizzled charge therefore
    // still moves the character vertically.
    const Leap cases[] = {
        {10, "rechts", 240, 0, 200},         // charge 5
        {40, "rechts", 288, 0, 200},         // 6
        {55, "links", -336, 0, -200},        // 7
        {65, "rechts", 384, 0, 200},         // 8
        {72, "links", -432, 0, -200},        // 9
        {100, "rechts", 480, 0, 200},        // 10
        {150, "rechts", 0, 0, 200},          // fizzled to 0
        {10, "oben", 0, -168, -1},
        {100, "unten", 0, 168, -1},
        {10, "obenrechts", 168, -117.6, 200},
        {100, "untenlinks", -336, 117.6, -200},
        {150, "obenlinks", 0, -117.6, -200},
        {65, "untenrechts", 268.8, 117.6, 200},
    };
    for (const Leap& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " held " + std::to_string(c.held));
        boot(kLevelMovie);
        // Set before the button is held, since the jump takes its way from this variable and no
        // stick is touched here.
        root().set("charablickrichtung", c.direction);
        holdJump(c.held);
        // Outlasts the whole jump, which is back to standing 52 ticks after the release.
        ticks(60);
        EXPECT_EQ(field("charaspringen"), "nein");
        EXPECT_EQ(field("charabewegung"), "stehen");
        EXPECT_NEAR(chara().x(), 400 + c.dx, 1e-9);
        EXPECT_NEAR(chara().y(), 500 + c.dy, 1e-9);
        EXPECT_NEAR(shadow().x(), 400 + c.dx, 1e-9);
        EXPECT_NEAR(shadow().y(), 500 + c.dy, 1e-9);
        EXPECT_NEAR(cameraTarget().x(), chara().x() + c.cameraLead, 1e-9);
        EXPECT_NEAR(cameraTarget().y(), chara().y() - 100, 1e-9);
    }
}

TEST_F(Jump, APlainJumpRunsItsPhasesInOrder) {
    root().set("charablickrichtung", "links");
    // Ten ticks give charge 5, so each step to the left is 5 px.
    holdJump(10);
    EXPECT_EQ(field("charaspringen"), "ja");
    EXPECT_EQ(field("charabewegung"), "springen");

    ticks(1);   // the character switches its figure; the jump clip starts
    EXPECT_EQ(figure()->currentLabel(), "springen");
    ASSERT_NE(jumpClip(), nullptr);
    EXPECT_EQ(jumpClip()->currentFrame(), 1);
    ticks(2);   // take-off
    EXPECT_EQ(jumpClip()->currentFrame(), 3);
    EXPECT_TRUE(root().hasTickHandler("springensek"));
    EXPECT_EQ(shadow().currentLabel(), "springen");
    // The step handler is already installed on frame 3, but it moves nothing until the next tick.
    EXPECT_DOUBLE_EQ(chara().x(), 400);
    ticks(1);
    EXPECT_NEAR(chara().x(), 395, 1e-9) << "the first step on frame 4";
    ticks(47);   // frame 51: the last step, then touch-down
    // Frames 4 to 51 make 48 steps of 5 px, 240 in all.
    EXPECT_NEAR(chara().x(), 400 - 240, 1e-9);
    EXPECT_EQ(field("charaspringen"), "nein");
    EXPECT_FALSE(root().hasTickHandler("springensek"));
    // The jump flag clears one frame before the movement changes, so for this one tick the figure
    // still shows the jump although the flight is over.
    EXPECT_EQ(field("charabewegung"), "springen");
    EXPECT_EQ(figure()->currentLabel(), "springen");
    ticks(1);   // frame 52
    EXPECT_EQ(field("charabewegung"), "stehen");
    EXPECT_EQ(shadow().currentLabel(), "stehen");
    ticks(1);   // the figure stands and the dust puffs where the character stopped
    EXPECT_EQ(figure()->currentLabel(), "stehen");
    EXPECT_EQ(field("charalaufen"), "nein");
    Clip* dust = world()->child("staub");
    EXPECT_EQ(dust->currentLabel(), "links");
    EXPECT_DOUBLE_EQ(dust->x(), chara().x());
    EXPECT_DOUBLE_EQ(dust->y(), chara().y());
    EXPECT_NEAR(chara().x(), 400 - 240, 1e-9);
}

TEST_F(Jump, RollingOffTheButtonLetsGoWithoutAJump) {
    press(kButtonX, kButtonY);
    // Forty ticks lie in the range for charge 6, which runs from 32 to 49.
    ticks(40);
    move(kOpenX, kOpenY);
    EXPECT_EQ(button().currentLabel(), "release");
    EXPECT_TRUE(hideClip().isPlaying());
    // Had the charge gone on, 80 ticks in all would have raised it to 10.
    ticks(40);
    EXPECT_EQ(root().num("sprunggeschwindigkeit"), 6) << "the charge stopped when the pointer left";
    EXPECT_EQ(field("charaspringen"), "nein");
    EXPECT_EQ(field("charabewegung"), "stehen");
    release(kOpenX, kOpenY);
    // Time enough for a whole jump, so one started late by the release outside the button would
    // have moved the character.
    ticks(60);
    EXPECT_DOUBLE_EQ(chara().x(), 400);
}

TEST_F(Jump, ASecondReleaseDuringAJumpDoesNotRestartIt) {
    holdJump(40);   // charge 6
    ticks(20);
    ASSERT_NE(jumpClip(), nullptr);
    // A handle instead of a bare pointer, so the comparison below stays valid even if the clip has
    // been removed meanwhile.
    wm::ClipRef flying = jumpClip()->ref();
    // A two-tick hold charges only 5. If the flight took that speed over, it would end short of
    // the 48 * 6 = 288 px expected below.
    holdJump(2);
    EXPECT_EQ(field("charaspringen"), "ja");
    EXPECT_EQ(field("charabewegung"), "springen");
    ticks(1);
    EXPECT_EQ(jumpClip(), flying.lock().get()) << "the same jump clip flies on";
    ticks(60);
    EXPECT_NEAR(chara().x(), 400 + 48 * 6, 1e-9) << "the flight keeps the speed it took off with";
}

TEST_F(Jump, ReleasingTheStickOverTheJumpButtonJumpsWithoutTheReleaseSteps) {
    dragStick(90, 0);
    ticks(4);
    ASSERT_TRUE(root().hasTickHandler("rechtslaufen"));
    move(kButtonX, kButtonY);
    // The button never got a press of its own here; the release of a drag begun on the stick is
    // enough to start the jump.
    release(kButtonX, kButtonY);
    EXPECT_EQ(field("charaspringen"), "ja");
    EXPECT_EQ(field("charabewegung"), "springen");
    for (const wm::level::Direction& d : wm::level::kDirections) EXPECT_FALSE(root().hasTickHandler(d.handler));
    EXPECT_EQ(stage->dragged(), &knob()) << "the knob drag is not ended";
    // The look keeps the full opacity of a pushed stick, because the stick's own release steps
    // have not run.
    EXPECT_DOUBLE_EQ(look().alpha(), 1);

    // With nobody at the stick, the jump ends the walk: the character stands where it came
    // down, with its shadow back on the ground.
    ticks(60);
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    EXPECT_EQ(shadow().currentLabel(), "stehen");
    // Taken after the landing, so that the ten ticks that follow would reveal a walk still going
    // on.
    const double x = chara().x();
    ticks(10);
    EXPECT_DOUBLE_EQ(chara().x(), x);
}

// A finger lifted anywhere but the look or the picture (a button, beyond the stage) ends the
// drag too, on the next tick.
TEST_F(Jump, LiftingTheFingerAwayFromTheStickStopsTheWalk) {
    struct Where {
        const char* name;
        double x, y;
    };
    // (The camera clip's picture here reaches 2000 px beyond the stage on every side.)
    const Where cases[] = {{"above and left of everything", -3000, -3000}, {"far off to the right", 5000, 360}};
    for (const Where& w : cases) {
        SCOPED_TRACE(w.name);
        boot(kLevelMovie);
        dragStick(90, 0);
        ticks(4);
        ASSERT_EQ(field("charabewegung"), "laufen");
        move(w.x, w.y);
        release(w.x, w.y);
        ticks(3);
        EXPECT_EQ(stage->dragged(), nullptr);
        EXPECT_EQ(field("steuerbewegung"), "nichts");
        EXPECT_EQ(field("charabewegung"), "stehen");
    }
}

// Let go of while the character falls, the button does not keep a jump for after the game over.
TEST_F(Jump, NoJumpIsTakenWhileFalling) {
    // Set before the press, so both the press and the release happen during the fall.
    root().set("charazustand", "totfallen");
    holdJump(10);
    EXPECT_EQ(field("charaspringen"), "nein");
    EXPECT_NE(field("charabewegung"), "springen");
}

TEST_F(Jump, AJumpClipLeavingMidFlightEndsTheJump) {
    struct Cause {
        const char* name;
        // Gets the root as an argument because the table is built before the loop boots a new
        // level for each row.
        std::function<void(Clip&)> act;
        bool staysInPlay;   // the level goes on, so the character can be watched standing still
    };
    const Cause cases[] = {
        {"a fall", [](Clip& root) { root.set("charazustand", "totfallen"); }, true},
        {"leaving the level", [](Clip& root) { root.play(); }, false},
        // Walking on as a jump ends switches the figure before the touch-down frame.
        {"the walk taking over before the touch-down",
         [](Clip& root) {
             root.set("charaspringen", "nein");
             root.set("charabewegung", "laufen");
         },
         false},
    };
    for (const Cause& c : cases) {
        SCOPED_TRACE(c.name);
        boot(kLevelMovie);
        holdJump(10);
        // Puts the jump clip between its first step on frame 4 and its last on frame 51, so it is
        // cut off in flight.
        ticks(20);
        ASSERT_TRUE(root().hasTickHandler("springensek"));
        wm::ClipRef flying = jumpClip()->ref();
        c.act(root());
        ticks(1);
        // Either sign will do: the handle no longer resolves, or the clip is still held somewhere
        // but marked as not alive.
        EXPECT_TRUE(!flying.lock() || !flying.lock()->alive());
        EXPECT_FALSE(root().hasTickHandler("springensek"));
        EXPECT_EQ(field("charaspringen"), "nein");
        EXPECT_EQ(shadow().currentLabel(), "stehen") << "the shadow is back on the ground";
        if (!c.staysInPlay) continue;
        double x = chara().x();
        ticks(5);
        EXPECT_DOUBLE_EQ(chara().x(), x);
    }
}

TEST_F(Jump, TheCharacterPicksItsPoseFromTheLevelState) {
    struct Pose {
        const char* zustand;
        const char* bewegung;
        const char* springen;
        const char* traegt;
        const char* charaLabel;
        const char* figureLabel;
        const char* carried;   // the carried-object picture's label ("" where none shows)
        bool buttonWalks;      // the jump button shows "laufen"
    };
    // The figure and the button follow different variables. With "laufen" and a running jump the
    // figure jumps while the button still shows the walk. "totfallen" overrides the walk on both,
    // and "erwischt" changes neither.
    const Pose cases[] = {
        {"anland", "stehen", "nein", "nichts", "anland", "stehen", "", false},
        {"anland", "laufen", "nein", "nichts", "anland", "laufen", "", true},
        {"anland", "laufen", "ja", "nichts", "anland", "springen", "", true},
        {"anland", "springen", "ja", "nichts", "anland", "springen", "", false},
        {"tragen", "stehen", "nein", "holz", "tragen", "stehen", "holz", false},
        {"tragen", "laufen", "nein", "apfelgelb", "tragen", "laufen", "apfelgelb", true},
        {"totfallen", "laufen", "nein", "nichts", "anland", "totfallen", "", false},
        {"erwischt", "laufen", "nein", "nichts", "anland", "laufen", "", true},
    };
    for (const Pose& c : cases) {
        SCOPED_TRACE(std::string(c.zustand) + "/" + c.bewegung + "/" + c.springen);
        boot(kLevelMovie);
        root().set("charazustand", c.zustand);
        root().set("charabewegung", c.bewegung);
        root().set("charaspringen", c.springen);
        root().set("charatraegt", c.traegt);
        // All four variables are set before this single tick, so the pose is chosen from the
        // complete state.
        ticks(1);
        EXPECT_EQ(chara().currentLabel(), c.charaLabel);
        ASSERT_NE(figure(), nullptr);
        EXPECT_EQ(figure()->currentLabel(), c.figureLabel);
        // An empty string skips the lookup, since the figure need not have a picture when nothing
        // is carried.
        if (*c.carried) {
            Clip* picture = figure()->child("objekt")->child("objekt");
            EXPECT_EQ(picture->currentLabel(), c.carried);
        }
        // Compares two truth values, so rows that expect no walking look are checked too,
        // whichever other label the button shows.
        EXPECT_EQ(button().currentLabel() == "laufen", c.buttonWalks) << button().currentLabel();
    }
}

TEST_F(Jump, TheFigureTellsWhetherItShowsAMovingPose) {
    struct Moving {
        const char* bewegung;
        const char* springen;
        const char* charalaufen;
    };
    const Moving cases[] = {
        {"laufen", "nein", "ja"}, {"springen", "ja", "ja"}, {"stehen", "nein", "nein"},
    };
    for (const Moving& c : cases) {
        SCOPED_TRACE(c.bewegung);
        boot(kLevelMovie);
        // Starts from a walking figure, so the "stehen" row has to turn the flag back to "nein"
        // and cannot pass on the value a fresh level begins with.
        root().set("charabewegung", "laufen");
        ticks(1);
        root().set("charabewegung", c.bewegung);
        root().set("charaspringen", c.springen);
        ticks(1);
        EXPECT_EQ(field("charalaufen"), c.charalaufen);
    }
}

}  // namespace
