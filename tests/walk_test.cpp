// The virtual joystick and walking, driven through pointer input on a small level.
#include <cmath>

#include "level/joystick.h"
#include "walk_fixture.h"

using namespace walktest;
using wm::Clip;

namespace {

class Walk : public LevelTest {};

struct DirectionCase {
    const char* word;
    double dx, dy;       // knob offset from the stick's middle that lies in the zone
    const char* handler;
    double stepX, stepY;
    double cameraLead;   // camera target x from the character's x before the step
    int facing;          // -1 left (scaleX 1), +1 right (scaleX -1), 0 unchanged
    const char* axis;
    double bew, bewy;    // bewy 0: left as it was (1 after the start)
};

const DirectionCase kDirectionCases[] = {
    {"links", -90, 0, "linkslaufen", -4.8, 0, -200, -1, "horizontal", -1, 0},
    {"rechts", 90, 0, "rechtslaufen", 4.8, 0, 200, 1, "horizontal", 1, 0},
    {"oben", 0, -90, "obenlaufen", 0, -3.36, 0, 0, "vertikal", -1, 0},
    {"unten", 0, 90, "untenlaufen", 0, 3.36, 0, 0, "vertikal", 1, 0},
    {"obenrechts", 90, -90, "obenrechtslaufen", 3.36, -3.36, 100, 1, "beide", 1, -1},
    {"obenlinks", -90, -90, "obenlinkslaufen", -3.36, -3.36, -100, -1, "beide", -1, -1},
    {"untenlinks", -90, 90, "untenlinkslaufen", -3.36, 3.36, -100, -1, "beide", -1, 1},
    {"untenrechts", 90, 90, "untenrechtslaufen", 3.36, 3.36, 100, 1, "beide", 1, 1},
};

TEST_F(Walk, EachDirectionStepsTheCharacterAndShadowMirrorsItAndLeadsTheCamera) {
    for (const DirectionCase& c : kDirectionCases) {
        for (double mirrorBefore : {1.0, -1.0}) {
            SCOPED_TRACE(std::string(c.word) + " from mirror " + std::to_string(mirrorBefore));
            boot(kLevelMovie);
            chara().setScaleX(mirrorBefore);
            const double x0 = chara().x(), y0 = chara().y();
            dragStick(c.dx, c.dy);

            // The zone test picks the zone; its handler first runs on the next tick.
            ticks(1);
            EXPECT_EQ(field("steuerbewegung"), c.word);
            EXPECT_TRUE(root().hasTickHandler(c.handler));
            EXPECT_EQ(field("charabewegung"), "stehen");
            ticks(1);
            EXPECT_EQ(field("charabewegung"), "laufen");
            // The direction handler runs ahead of the character's own, so the pose follows at once.
            ASSERT_NE(figure(), nullptr);
            EXPECT_EQ(figure()->currentLabel(), "laufen");
            EXPECT_DOUBLE_EQ(chara().x(), x0) << "the first step comes one tick after the handler";
            EXPECT_DOUBLE_EQ(chara().y(), y0);
            EXPECT_EQ(field("xyrichtung"), c.axis);
            EXPECT_EQ(field("charablickrichtung"), c.word);
            EXPECT_EQ(root().num("bewrichtung"), c.bew);
            EXPECT_EQ(root().num("bewrichtungy"), c.bewy != 0 ? c.bewy : 1);
            double mirror = c.facing == 0 ? mirrorBefore : (c.facing < 0 ? 1 : -1);
            EXPECT_EQ(chara().scaleX(), mirror);

            ticks(1);
            EXPECT_NEAR(cameraTarget().x(), x0 + c.cameraLead, 1e-9);
            EXPECT_NEAR(cameraTarget().y(), y0 - 100, 1e-9);
            EXPECT_NEAR(chara().x(), x0 + c.stepX, 1e-9);
            EXPECT_NEAR(chara().y(), y0 + c.stepY, 1e-9);

            ticks(9);
            EXPECT_NEAR(chara().x(), x0 + 10 * c.stepX, 1e-9);
            EXPECT_NEAR(chara().y(), y0 + 10 * c.stepY, 1e-9);
            EXPECT_NEAR(shadow().x(), 400 + 10 * c.stepX, 1e-9);
            EXPECT_NEAR(shadow().y(), 500 + 10 * c.stepY, 1e-9);
            // Placed from the position before the tenth step.
            EXPECT_NEAR(cameraTarget().x(), x0 + 9 * c.stepX + c.cameraLead, 1e-9);
            EXPECT_NEAR(cameraTarget().y(), y0 + 9 * c.stepY - 100, 1e-9);
            for (const wm::level::Direction& d : wm::level::kDirections)
                EXPECT_EQ(root().hasTickHandler(d.handler), d.handler == std::string(c.handler)) << d.handler;
        }
    }
}

TEST_F(Walk, AKnobOnSeveralZonesTakesTheLastInTestOrder) {
    struct Tie {
        double dx, dy;
        const char* zone;
    };
    const Tie cases[] = {
        {0, 0, "nichts"},
        {-30, 0, "links"},          // centre and left
        {0, -30, "oben"},           // centre and top
        {-90, -30, "obenlinks"},    // left and top-left
        {90, 30, "untenrechts"},    // right and bottom-right
        {30, 90, "untenrechts"},    // bottom and bottom-right
        {-30, -30, "obenlinks"},    // centre, left, top and top-left
        {30, -30, "obenrechts"},    // centre, right, top and top-right
    };
    for (const Tie& c : cases) {
        SCOPED_TRACE(c.zone);
        boot(kLevelMovie);
        dragStick(c.dx, c.dy);
        ticks(3);
        EXPECT_EQ(field("steuerbewegung"), c.zone);
        EXPECT_EQ(look().currentLabel(), c.zone);
        if (std::string(c.zone) != "nichts") {
            EXPECT_EQ(field("charablickrichtung"), c.zone);
        }
    }
}

TEST_F(Walk, APressInTheCentreDragsWithoutWalking) {
    press(kStickX + 10, kStickY + 5);
    EXPECT_EQ(stage->dragged(), &knob());
    EXPECT_DOUBLE_EQ(knob().x(), kStickX + 10) << "the knob jumps to the pointer";
    EXPECT_DOUBLE_EQ(knob().y(), kStickY + 5);
    EXPECT_DOUBLE_EQ(look().alpha(), 1);
    ticks(6);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    EXPECT_EQ(field("charabewegung"), "stehen");
    EXPECT_EQ(stage->dragged(), &knob()) << "staying on the centre does not repeat the release steps";
    EXPECT_DOUBLE_EQ(look().alpha(), 1);
    EXPECT_DOUBLE_EQ(chara().x(), 400);
    EXPECT_DOUBLE_EQ(chara().y(), 500);
}

TEST_F(Walk, AKnobBeyondEveryZoneKeepsTheLastDirection) {
    dragStick(-90, 0);
    ticks(3);
    move(kStickX - 400, kStickY + 300);
    double x = chara().x();
    ticks(5);
    EXPECT_EQ(field("steuerbewegung"), "links");
    EXPECT_NEAR(chara().x(), x - 5 * 4.8, 1e-9);
}

TEST_F(Walk, AReleaseRunsTheReleaseStepsAndTheCharacterMakesOneMoreStep) {
    dragStick(90, 0);
    ticks(6);
    ASSERT_EQ(field("charabewegung"), "laufen");
    release(kOpenX, kOpenY);
    EXPECT_DOUBLE_EQ(knob().x(), kStickX);
    EXPECT_DOUBLE_EQ(knob().y(), kStickY);
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    EXPECT_DOUBLE_EQ(look().alpha(), 0.5);
    EXPECT_EQ(button().currentLabel(), "aktiv");

    double x = chara().x();
    ticks(1);
    EXPECT_NEAR(chara().x(), x + 4.8, 1e-9) << "one more step on the next tick";
    EXPECT_EQ(field("charabewegung"), "stehen") << "from the end of that tick";
    EXPECT_FALSE(root().hasTickHandler("rechtslaufen"));
    ticks(4);
    EXPECT_NEAR(chara().x(), x + 4.8, 1e-9);
    EXPECT_EQ(figure()->currentLabel(), "stehen");
}

TEST_F(Walk, DraggingBackIntoTheCentreEndsTheDrag) {
    dragStick(-90, 0);
    ticks(4);
    ASSERT_EQ(field("charabewegung"), "laufen");
    move(kStickX, kStickY);
    ticks(1);
    EXPECT_EQ(look().currentLabel(), "nichts");
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_DOUBLE_EQ(knob().x(), kStickX);
    EXPECT_DOUBLE_EQ(look().alpha(), 0.5);

    // The pointer is still down but the knob no longer follows it.
    move(kStickX - 90, kStickY);
    EXPECT_DOUBLE_EQ(knob().x(), kStickX);
    ticks(2);
    EXPECT_EQ(field("charabewegung"), "stehen");
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    double x = chara().x();
    ticks(5);
    EXPECT_DOUBLE_EQ(chara().x(), x);

    // A new press on the look walks on.
    release(kStickX - 90, kStickY);
    dragStick(-90, 0);
    ticks(5);
    EXPECT_LT(chara().x(), x);
}

TEST_F(Walk, APressOnTheLookDuringAJumpLeavesTheKnobAlone) {
    root().set("charaspringen", "ja");
    press(kStickX - 90, kStickY);
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_DOUBLE_EQ(knob().x(), kStickX);
    EXPECT_DOUBLE_EQ(look().alpha(), 0.5);
    ticks(3);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
}

TEST_F(Walk, AReleaseDuringAJumpKeepsTheDragRunning) {
    dragStick(-90, 0);
    ticks(3);
    root().set("charaspringen", "ja");
    release(kStickX - 90, kStickY);   // on the look
    EXPECT_EQ(stage->dragged(), &knob());
    EXPECT_DOUBLE_EQ(knob().x(), kStickX - 90);
    EXPECT_EQ(field("steuerbewegung"), "links");
    EXPECT_DOUBLE_EQ(look().alpha(), 1);
    // The knob still follows the next press's moves.
    press(kOpenX, kOpenY);
    move(kOpenX + 20, kOpenY);
    EXPECT_DOUBLE_EQ(knob().x(), kOpenX + 20);
}

TEST_F(Walk, ASequenceStoppingTheJoystickParksTheKnobAndHidesTheLook) {
    dragStick(0, 90);
    ticks(4);
    ASSERT_EQ(field("charabewegung"), "laufen");
    wm::level::stopJoystick(root());
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_DOUBLE_EQ(knob().y(), kStickY);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    EXPECT_FALSE(look().visible());
    ticks(2);
    EXPECT_EQ(field("charabewegung"), "stehen");
    double y = chara().y();
    ticks(3);
    EXPECT_DOUBLE_EQ(chara().y(), y);
}

// A capture or a game over locks the controls and stops the joystick; the look, sent back to its
// centre frame, stays hidden under the lock and cannot be dragged until the lock lets go.
TEST_F(Walk, TheLookStaysAwayWhileTheControlsAreLocked) {
    dragStick(90, 0);
    ticks(4);
    kid("controlverbot")->gotoAndStop("an");
    wm::level::stopJoystick(root());
    ticks(3);
    EXPECT_EQ(look().currentLabel(), "nichts");
    EXPECT_FALSE(look().visible());
    press(kStickX, kStickY);
    move(kStickX + 90, kStickY);
    ticks(3);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    release(kStickX + 90, kStickY);
    kid("controlverbot")->gotoAndStop("aus");
    EXPECT_TRUE(look().visible());
}

TEST_F(Walk, LeavingTheLevelStopsTheWalkAndARestartWalksAgain) {
    dragStick(-90, 0);
    ticks(4);
    release(kOpenX, kOpenY);
    dragStick(90, 0);
    ticks(4);
    root().play();   // the shell leaves the level
    ticks(2);
    EXPECT_EQ(root().currentFrame(), 3);
    EXPECT_EQ(look().currentLabel(), "standby");
    EXPECT_FALSE(root().hasTickHandler("laufensek"));
    EXPECT_FALSE(root().hasTickHandler("joystickrandtest"));
    EXPECT_DOUBLE_EQ(chara().x(), 0);
    ticks(1);
    EXPECT_DOUBLE_EQ(chara().x(), 0) << "no walk step while the level is left";
    ticks(1);
    ASSERT_EQ(root().currentFrame(), 5);
    release(kOpenX, kOpenY);

    root().gotoAndStop(1);   // the shell restarts it
    ticks(1);
    EXPECT_EQ(field("standby"), "nein");
    EXPECT_DOUBLE_EQ(chara().x(), 400);
    dragStick(-90, 0);
    ticks(5);
    EXPECT_NEAR(chara().x(), 400 - 3 * 4.8, 1e-9);
    EXPECT_EQ(chara().scaleX(), 1);
}

}  // namespace
