// The intro flight of each level: the controls locked and the character hidden while the camera
// glides at the slow divisor, the guide pigeon sent off, then everything handed back.
#include <cmath>

#include "objects/goals/intro.h"
#include "world_fixture.h"

namespace wmtest {
namespace {

using wm::Clip;

// The flight `tutorial` sits in the world; the camera target waits 1200 px right of the point.
const char* kIntroLevel = R"({
  "root": "lv",
  "symbols": {
    "lv": { "class": "@LEVEL@", "frames": 5, "children": [
      { "name": "appcam", "symbol": "cam", "frames": [1, 4] },
      { "name": "controlverbot", "symbol": "lock" },
      { "name": "joysticklook", "symbol": "look" },
      { "name": "steuerungoben", "symbol": "jumpbtn" },
      { "name": "tutorial", "symbol": "tip" } ] },
    "lock": { "class": "halt", "frames": 2, "labels": { "aus": 1, "an": 2 } },
    "look": { "class": "halt", "frames": 10 },
    "jumpbtn": { "class": "halt", "frames": 4, "labels": { "aktiv": 1, "laufen": 3 } },
    "tip": { "class": "halt", "frames": 13, "children": [ { "name": "taube", "symbol": "pigeon" } ] },
    "pigeon": { "class": "halt", "frames": 5 },
    "cam": { "children": [ { "name": "app", "symbol": "world" } ] },
    "world": { "class": "@WORLD@", "frames": 15, "children": [
      { "name": "schatten", "symbol": "dot", "x": 300, "y": 500 },
      { "name": "abstopper", "symbol": "dot" },
      { "name": "staub", "symbol": "dot" },
      { "name": "chara", "symbol": "chara", "x": 300, "y": 500 },
      { "name": "kamera", "symbol": "dot" },
      { "name": "kameraziel", "symbol": "dot", "x": 1200 },
      { "name": "empfanger", "symbol": "dot" },
      { "name": "tutorial", "symbol": "intro" } ] },
    "intro": { "class": "@INTRO@", "frames": 439 },
    "chara": { "class": "halt", "frames": 2, "labels": { "standby": 2 },
      "children": [ { "name": "figur", "symbol": "figur", "frames": [1, 1] } ] },
    "figur": { "children": [ { "name": "stand", "symbol": "stand" } ] },
    "stand": { "frames": 3 },
    "dot": {},
    "homebtn": { "class": "halt", "frames": 170, "labels": { "einblenden": 145 } },
    "help": { "class": "halt", "frames": 7 }
  }
})";

// Plays the intro flight of each level in the table frame by frame and checks what it does to the
// controls, the character, the camera, the menu and the pigeon. A row supplies the class names
// that are filled into the common level text, plus the two points where the flights differ: the
// frame that hides the menu a second time, and whether the help opens at the end. Tests start a
// row's level, step to a frame with toFrame() and look at the clips just before and just after a
// change.
struct Level {
    const char* root;
    const char* world;
    const char* intro;
    int extraHide;
    bool opensHelp;
};
const Level kLevels[] = {
    {"level_map5", "landscape_21", "flugin_animation_169", 32, false},
    {"level_tutorial", "landscape_25", "flugin_animation_134", 25, true},
    {"level_map4", "landscape_20", "flugin_animation_154", 30, false},
    {"level_mountains1", "landscape_21", "flugin_animation_158", 29, false},
    {"level_map3", "landscape_21", "flugin_animation_136", 45, false},
};

class IntroTest : public WorldTest {
protected:
    // Three clips are called "tutorial", told apart by path: the flight in the world, the clip in
    // the level root that holds the pigeon, and the help overlay in the shell. The last one and
    // the menu come from the map passed here.
    void start(const Level& l) {
        startLevel(fill(kIntroLevel, {{"LEVEL", l.root}, {"WORLD", l.world}, {"INTRO", l.intro}}), "test.json",
                   {{"home_btn", "homebtn"}, {"tutorial", "help"}});
    }
    Clip& intro() { return at("appcam/app/tutorial"); }
    Clip& lock() { return at("controlverbot"); }
    Clip& look() { return at("joysticklook"); }
    Clip& home() { return at("shell/home_btn"); }
    Clip& stand() { return at("appcam/app/chara/figur/stand"); }
    bool characterShown() { return at("appcam/app/chara").visible() && at("appcam/app/schatten").visible(); }
    // Not the opposite of characterShown(): if just one of character and shadow is visible, both
    // return false, so a half-done change fails either check.
    bool characterHidden() { return !at("appcam/app/chara").visible() && !at("appcam/app/schatten").visible(); }
    double divisor() { return world().num("camgeschwindigkeit"); }
    double gap() { return at("appcam/app/kameraziel").x() - at("appcam/app/kamera").x(); }
    // Ticks until the flight stands on `frame`.
    void toFrame(int frame) {
        // The flight can only be stepped forwards. A failed ASSERT leaves this helper but not the
        // test that called it.
        ASSERT_GE(frame, intro().currentFrame());
        ticks(frame - intro().currentFrame());
        // One tick is one frame only while the flight is playing, so a flight that stopped early
        // is caught here.
        ASSERT_EQ(intro().currentFrame(), frame);
    }
};

TEST_F(IntroTest, ControlsStayLockedUntilTheCharacterArrives) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        start(l);
        EXPECT_EQ(lock().currentFrame(), lock().labelFrame("an"));
        EXPECT_FALSE(look().visible());
        EXPECT_TRUE(characterShown());
        for (int f = 2; f <= 277; ++f) {
            ticks(1);
            ASSERT_EQ(lock().currentFrame(), lock().labelFrame("an")) << "frame " << f;
            // The look is switched on after the checks of frames 20, 35, 54 and 74. This check on
            // the following frame, 21 for the first, then demands that the flight has hidden it
            // again.
            ASSERT_FALSE(look().visible()) << "frame " << f;
            // The character is visible at the start, and the frames before 5 are left unchecked.
            if (f >= 5) {
                ASSERT_TRUE(characterHidden()) << "frame " << f;
            }
            // Something shows the look again; the flight's next hiding frame takes it away.
            if (f == 20 || f == 35 || f == 54 || f == 74) look().setVisible(true);
        }
        // Puts the standing figure out of step, stopped on frame 3, so that the checks below can
        // tell that the arrival on frame 278 restarts it from frame 1.
        stand().gotoAndStop(3);
        ticks(1);
        EXPECT_EQ(lock().currentFrame(), lock().labelFrame("aus"));
        EXPECT_TRUE(look().visible());
        EXPECT_TRUE(characterShown());
        EXPECT_EQ(stand().currentFrame(), 1);
        EXPECT_TRUE(stand().isPlaying());
    }
}

TEST_F(IntroTest, JumpButtonShowsItsWalkingLookFromFrameFour) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        start(l);
        // Looked up after start(), which builds the level that this clip belongs to.
        Clip& jump = at("steuerungoben");
        toFrame(3);
        EXPECT_EQ(jump.currentFrame(), 1);
        toFrame(4);
        EXPECT_EQ(jump.currentFrame(), jump.labelFrame("laufen"));
        // The label sits on frame 3 of 4. Being stopped there shows that the button is held on it
        // and not just passing through.
        EXPECT_FALSE(jump.isPlaying());
    }
}

TEST_F(IntroTest, CameraGlidesAtTheSlowDivisorAndThenFollowsAgain) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        start(l);
        EXPECT_EQ(divisor(), 20);
        toFrame(4);
        EXPECT_EQ(divisor(), 20);
        toFrame(5);
        EXPECT_EQ(divisor(), 120);
        // Each tick closes one part in `divisor` of the gap between camera and target. At 120, a
        // gap of 1200 shrinks to 1190; at 20 it would shrink to 1140.
        double before = gap();
        ticks(1);
        EXPECT_NEAR(gap(), before * 119 / 120, 1e-9);
        toFrame(190);
        // Puts the normal value back in the middle of the flight. Finding 120 on the next frame
        // shows that frame 191 sets the slow divisor anew and does not rely on the value from
        // frame 5.
        world().set("camgeschwindigkeit", 20);
        toFrame(191);
        EXPECT_EQ(divisor(), 120);
        toFrame(255);
        EXPECT_EQ(divisor(), 120);
        toFrame(256);
        EXPECT_EQ(divisor(), 20);
        // Measured again because the gap has shrunk since frame 5. With the divisor back at 20,
        // the next tick must leave 19/20 of it.
        before = gap();
        ticks(1);
        EXPECT_NEAR(gap(), before * 19 / 20, 1e-9);
    }
}

TEST_F(IntroTest, InLevelMenuHiddenFromFrameFourAndOnTheLevelsExtraFrame) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        start(l);
        toFrame(4);
        EXPECT_FALSE(home().visible());
        // Something shows the menu in between; only the level's extra frame hides it again.
        home().setVisible(true);
        // The menu has to stay visible up to the frame before. For the first row that means
        // visible on 31 and hidden on 32.
        toFrame(l.extraHide - 1);
        EXPECT_TRUE(home().visible());
        toFrame(l.extraHide);
        EXPECT_FALSE(home().visible());
        toFrame(278);
        EXPECT_TRUE(home().visible());
        // The clip is sent to its label on frame 145 and plays on from there, so it is more than
        // made visible again.
        EXPECT_EQ(home().currentFrame(), home().labelFrame("einblenden"));
        EXPECT_TRUE(home().isPlaying());
    }
}

TEST_F(IntroTest, TutorialOpensTheHelpOverlayAsTheControlsReturn) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        start(l);
        Clip& help = at("shell/tutorial");
        toFrame(277);
        EXPECT_EQ(help.currentFrame(), 1);
        toFrame(278);
        // One step past frame 1 for the level that opens the help, and no step for the others. It
        // is stopped in both cases.
        EXPECT_EQ(help.currentFrame(), l.opensHelp ? 2 : 1);
        EXPECT_FALSE(help.isPlaying());
    }
}

// The pigeon sets off while the messenger is still flown in, so that its greeting is up as the
// controls come back; the flight itself ends on its last frame.
TEST_F(IntroTest, PigeonSetsOffBeforeTheArrivalAndTheFlightEndsOnTheLastFrame) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        start(l);
        // This pigeon belongs to a clip in the level root, not to the flight, so the flight has to
        // reach out of the world to start it.
        Clip& pigeon = at("tutorial/taube");
        toFrame(129);
        EXPECT_FALSE(pigeon.isPlaying());
        toFrame(130);
        EXPECT_TRUE(pigeon.isPlaying());
        toFrame(438);
        EXPECT_TRUE(intro().isPlaying());
        toFrame(439);
        EXPECT_FALSE(intro().isPlaying());
        // Five further ticks show that the flight is held on its last frame and does not start
        // over.
        ticks(5);
        EXPECT_EQ(intro().currentFrame(), 439);
    }
}

// Needs no running level: it checks a bare symbol definition for each flight class. 439 frames
// give no problem, while 438, one too few, must be reported with the required minimum.
TEST(IntroClassNeeds, EveryFlightRunsToItsLastFrame) {
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.intro);
        EXPECT_EQ(problemsOf(std::string(R"({ "class": ")") + l.intro + R"(", "frames": 439 })"), "");
        EXPECT_NE(problemsOf(std::string(R"({ "class": ")") + l.intro + R"(", "frames": 438 })").find("at least 439"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace wmtest
