// The telescope: its zone and button, the look and its end (camera target, overlay, lock), the
// shell's menu while the overlay shows, the tutorial's lesson (tips, barrier, pigeons), standby;
// then a look in the shipped map4 and map5 played through the controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "goals_fixture.h"
#include "level_routes.h"
#include "objects/goals/telescope.h"
#include "objects/goals/tips.h"

using namespace wm;
using wm::testing::kRight;

namespace {

// The character stands at (200, 540), out of the zone; the telescope at (600, 500) with its zone
// covering x 500..700, y 480..600 and its button at (600, 380) when it shows. The recipient waits
// at (3000, 520), the barrier at (2300, 585). The tip clip is the real one.
std::string levelSymbols(const std::string& root, const std::string& zoneClass) {
    std::string s = R"(
    "level": { "class": "$ROOT", "frames": 5, "children": [
      { "name": "appcam", "symbol": "appcam", "frames": [1, 4] },
      { "name": "controlverbot", "symbol": "controlverbot", "frames": [1, 4] },
      { "name": "joysticklook", "symbol": "knopf", "x": 150, "y": 600, "frames": [1, 4] },
      { "name": "fernrohr", "symbol": "overlay", "frames": [1, 4] },
      { "name": "tutorial", "symbol": "tips", "frames": [1, 4] },
      { "name": "fernrohr_controlverbot", "symbol": "lock", "frames": [1, 4] } ] },
    "appcam": { "input": false, "children": [ { "name": "app", "symbol": "world" } ] },
    "world": { "art": [ { "rect": "#88aa66", "box": [-1000, -1000, 6000, 3000] } ], "children": [
      { "name": "schatten", "symbol": "schatten", "x": 200, "y": 540 },
      { "name": "abstopper", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "staub", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "chara", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "kamera", "symbol": "mark" },
      { "name": "kameraziel", "symbol": "mark", "x": 200, "y": 440 },
      { "name": "empfanger", "symbol": "mark", "x": 3000, "y": 520 },
      { "name": "fernrohr", "symbol": "telescope", "x": 600, "y": 500 },
      { "name": "tutorialsperre", "symbol": "mark", "x": 2300, "y": 585 },
      { "name": "taube1", "symbol": "mark", "x": 2300, "y": 420 },
      { "name": "taube2", "symbol": "mark", "x": 2300, "y": 500 },
      { "name": "taube3", "symbol": "mark", "x": 2300, "y": 600 } ] },
    "telescope": { "input": false, "children": [ { "name": "zone", "symbol": "zone", "y": 40 } ] },
    "zone": { "class": "$ZONE", "frames": 2,
      "art": [ { "rect": "#ffffff00", "box": [-100, -60, 200, 120] } ],
      "children": [ { "name": "interaktion", "symbol": "button", "y": -160, "frames": [1, 1] } ] },
    "button": { "class": "ruht", "frames": 2, "labels": { "verschwindet": 1, "erscheint": 2 },
      "art": [ { "rect": "#f0c040", "box": [-40, -40, 80, 80], "frames": [2, 2] } ] },
    "overlay": { "class": "fernrohr_animation_217", "frames": 3, "labels": { "erscheint": 2, "verschwindet": 3 },
      "input": false, "children": [
        { "name": "erscheinen", "symbol": "appear", "frames": [2, 2] },
        { "name": "verschwinden", "symbol": "disappear", "frames": [3, 3] } ] },
    "appear": { "class": "fernrohr_animation_da_218", "frames": 60, "input": false },
    "disappear": { "class": "verschwindet_fernrohr_ani_219", "frames": 61, "input": false },
    "lock": { "class": "fernrohr_sperre", "frames": 2, "labels": { "aus": 1, "an": 2 },
      "children": [ { "name": "flaeche", "symbol": "surface", "frames": [2, 2] } ] },
    "surface": { "hit": [-2000, -2000, 5280, 4720] },
    "tips": { "class": "spruchblase_tut_1", "frames": 13, "children": [
      { "name": "blase", "symbol": "bubble" }, { "name": "txt_blase", "symbol": "ruht3" },
      { "name": "taube", "symbol": "mark" }, { "name": "hand", "symbol": "hand" } ] },
    "bubble": { "class": "spruchblase_ani_2", "frames": 144, "labels": { "neueblase": 1, "keineblase": 80, "aufgehen": 94 } },
    "hand": { "class": "ruht", "frames": 3, "children": [ { "name": "objekthit", "symbol": "mark" } ] }
    )";
    auto replace = [&s](const std::string& key, const std::string& value) {
        for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    };
    replace("$ROOT", root);
    replace("$ZONE", zoneClass);
    return s;
}

class TelescopeTest : public goaltest::GoalsTest {
protected:
    TelescopeTest() {
        goals::registerTelescopeClasses(registry);
        goals::registerTipClasses(registry);
    }
    void loadLevel(const std::string& root = "level_tutorial", const std::string& zone = "kamera_baum_hittest_65") {
        load(levelSymbols(root, zone));
    }

    Clip& zone() { return at("appcam/app/fernrohr/zone"); }
    Clip& button() { return at("appcam/app/fernrohr/zone/interaktion"); }
    Clip& overlay() { return at("fernrohr"); }
    Clip& lock() { return at("fernrohr_controlverbot"); }
    Clip& target() { return *level->clipRef("kameraziel"); }
    Clip& tips() { return at("tutorial"); }
    Clip& home() { return *shell->child("home_btn"); }

    // Into the zone, and the tap on the button that shows there.
    void look() {
        moveShadow(600, 540);
        tick();
        ASSERT_EQ(button().currentLabel(), "erscheint");
        tapOn(button());
    }
    // A tap on the lock's surface, anywhere on the screen.
    void tapAnywhere() {
        stage->pointerDown(900, 100);
        stage->pointerUp(900, 100);
    }
};

TEST_F(TelescopeTest, TheButtonShowsOnlyWhileTheShadowStandsInTheZone) {
    loadLevel();
    struct Case {
        const char* what;
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {"far off", 200, 540, false}, {"in the zone", 600, 540, true},     {"past its right edge", 760, 540, false},
        {"over its far edge", 600, 420, false}, {"on its near edge", 600, 600, true}, {"back out", 200, 540, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moveShadow(c.x, c.y);
        tick();
        EXPECT_EQ(button().currentLabel(), c.inside ? "erscheint" : "verschwindet");
        EXPECT_EQ(zone().visible(), c.inside);
    }
}

TEST_F(TelescopeTest, APressOnTheZoneGoesNoFurtherThanTheZone) {
    loadLevel();
    int worldPresses = 0, rootPresses = 0;
    world().addPointerHandler(PointerType::Press, "test", [&](PointerEvent&) { ++worldPresses; });
    level->addPointerHandler(PointerType::Press, "test", [&](PointerEvent&) { ++rootPresses; });
    moveShadow(600, 540);
    tick();
    stage->pointerDown(560, 560);   // on the zone, beside the button
    stage->pointerUp(560, 560);
    EXPECT_EQ(worldPresses, 0);
    EXPECT_EQ(rootPresses, 0);
    stage->pointerDown(1000, 900);   // on the world away from the zone
    stage->pointerUp(1000, 900);
    EXPECT_EQ(worldPresses, 1);
    EXPECT_EQ(rootPresses, 1);
}

TEST_F(TelescopeTest, ALookGlidesToTheRecipientAndItsEndBackAboveTheCharacterWhereverTheCameraWas) {
    struct Case {
        const char* what;
        double charaX, charaY;   // where the character stands when the look ends
        double targetX, targetY; // the camera target just before the end (moved by something)
    };
    const Case cases[] = {
        {"standing at the telescope", 600, 540, 3000, 250},
        {"the camera target moved off meanwhile", 640, 560, -500, 2000},
        {"the character put elsewhere", 100, 100, 3000, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLevel();
        look();
        EXPECT_EQ(target().x(), 3000);
        EXPECT_EQ(target().y(), 520 - goals::kLookAboveRecipient);
        EXPECT_EQ(overlay().currentFrame(), 2);
        EXPECT_TRUE(overlay().visible());
        EXPECT_EQ(word("durchfernrohrkucken"), "ja");
        EXPECT_EQ(zone().str("durch_fernrohr_kucken"), "ja");
        EXPECT_EQ(lock().currentLabel(), "an");
        tick(30);
        level->clipRef("chara")->setPosition(c.charaX, c.charaY);
        target().setPosition(c.targetX, c.targetY);
        tapAnywhere();
        EXPECT_EQ(target().x(), c.charaX);
        EXPECT_EQ(target().y(), c.charaY - goals::kLookBackAboveCharacter);
        EXPECT_EQ(overlay().currentFrame(), 3);
        EXPECT_EQ(word("durchfernrohrkucken"), "nein");
        EXPECT_EQ(zone().str("durch_fernrohr_kucken"), "nein");
        EXPECT_EQ(lock().currentLabel(), "an") << "the lock holds while the view opens out";
    }
}

// The lock takes the taps from the look on; a tap before the zone's next tick, or once the look
// has ended, changes nothing; the disappear animation's end lets the taps through again.
TEST_F(TelescopeTest, TheLockTakesTheTapsUntilTheViewHasOpenedOut) {
    loadLevel();
    look();
    tapAnywhere();   // the end-look tap is put on the lock on the zone's next tick
    EXPECT_EQ(word("durchfernrohrkucken"), "ja");
    tick();
    EXPECT_EQ(stage->hitTest(900, 100), lock().child("flaeche"));
    tapAnywhere();
    ASSERT_EQ(overlay().currentFrame(), 3);
    Clip& disappear = *overlay().child("verschwinden");
    tick(20);
    tapAnywhere();   // while the view opens out
    EXPECT_EQ(overlay().currentFrame(), 3);
    EXPECT_EQ(target().y(), 540 - goals::kLookBackAboveCharacter);
    ASSERT_TRUE(runTo(disappear, 61));
    EXPECT_FALSE(disappear.isPlaying());
    EXPECT_EQ(lock().currentLabel(), "aus");
    EXPECT_EQ(stage->hitTest(900, 100), &world()) << "taps reach the level again";
    // And another look can start.
    tick();
    tapOn(button());
    EXPECT_EQ(overlay().currentFrame(), 2);
    EXPECT_EQ(lock().currentLabel(), "an");
}

TEST_F(TelescopeTest, TheShellsMenuIsHiddenFromAppearFrame5ToDisappearFrame37) {
    loadLevel();
    look();
    Clip& appear = *overlay().child("erscheinen");
    ASSERT_TRUE(runTo(appear, 4));
    EXPECT_TRUE(home().visible());
    tick();
    EXPECT_EQ(appear.currentFrame(), 5);
    EXPECT_FALSE(home().visible());
    ASSERT_TRUE(runTo(appear, 60));
    tick(5);
    EXPECT_EQ(appear.currentFrame(), 60) << "the frame rests fully shown";
    tick();
    tapAnywhere();
    Clip& disappear = *overlay().child("verschwinden");
    ASSERT_TRUE(runTo(disappear, 36));
    EXPECT_FALSE(home().visible());
    tick();
    EXPECT_EQ(disappear.currentFrame(), 37);
    EXPECT_TRUE(home().visible());
}

// The tutorial's lesson: the look at tip 2 shows tip 3, its end at tip 3 tip 4; the first look
// that ends opens the barrier and sends the pigeons on, whichever tip shows, and no later one
// moves them again.
TEST_F(TelescopeTest, TheTutorialsLookMovesTheTipsOnlyAtTheirTurnAndOpensTheBarrierOnce) {
    struct Case {
        const char* what;
        int tipBefore;       // the tip on show before the look (0: the level start's tip 1)
        int tipInLook, tipAfter;
        bool opensBarrier;
    };
    const Case cases[] = {
        {"before tip 2", 1, 1, 1, true},
        {"at tip 2", 2, 3, 4, true},
        {"at tip 4, the barrier still closed", 4, 4, 4, true},
        {"long after, the telescope walked past", 9, 9, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLevel();
        tips().gotoAndStop(c.tipBefore);
        const std::string chart = word("tutorialchart");
        look();
        EXPECT_EQ(tips().currentFrame(), c.tipInLook);
        tick();
        tapAnywhere();
        EXPECT_EQ(tips().currentFrame(), c.tipAfter);
        if (c.tipAfter == c.tipBefore) {
            EXPECT_EQ(word("tutorialchart"), chart);
        }
        EXPECT_EQ(at("appcam/app/tutorialsperre").y(), c.opensBarrier ? 585 + goals::kBarrierDrop : 585);
        EXPECT_EQ(at("appcam/app/taube1").x(), 2700);
        EXPECT_EQ(at("appcam/app/taube1").y(), 86);
        EXPECT_EQ(at("appcam/app/taube2").x(), 3287);
        EXPECT_EQ(at("appcam/app/taube2").y(), 355);
        EXPECT_EQ(at("appcam/app/taube3").y(), 5047);
    }

    // A second look changes no tip and moves nothing again.
    loadLevel();
    tips().gotoAndStop(2);
    look();
    tick();
    tapAnywhere();
    ASSERT_TRUE(runTo(*overlay().child("verschwinden"), 61));
    at("appcam/app/taube1").setPosition(10, 10);
    tick();
    tapOn(button());
    EXPECT_EQ(tips().currentFrame(), 4);
    tick();
    tapAnywhere();
    EXPECT_EQ(tips().currentFrame(), 4);
    EXPECT_EQ(word("tutorialchart"), "4");
    EXPECT_EQ(at("appcam/app/tutorialsperre").y(), 585 + goals::kBarrierDrop);
    EXPECT_EQ(at("appcam/app/taube1").x(), 10);
}

// The other levels' telescopes are no lesson: their looks move no tip and no barrier.
TEST_F(TelescopeTest, OtherLevelsLooksMoveNoTipAndNoBarrier) {
    for (const char* form : {"kamera_baum_hittest_80", "kamera_baum_hittest_81"}) {
        SCOPED_TRACE(form);
        loadLevel("level_map5", form);
        tips().gotoAndStop(2);
        look();
        EXPECT_EQ(tips().currentFrame(), 2);
        EXPECT_EQ(overlay().currentFrame(), 2);
        tick();
        tapAnywhere();
        EXPECT_EQ(overlay().currentFrame(), 3);
        EXPECT_EQ(tips().currentFrame(), 2);
        EXPECT_EQ(at("appcam/app/tutorialsperre").y(), 585);
        EXPECT_EQ(at("appcam/app/taube1").x(), 2300);
    }
}

// Leaving the level during a look: the zone goes inert and takes its end-look tap off the lock.
TEST_F(TelescopeTest, StandbyLeavesTheZoneInertAndTheLockWithoutItsTap) {
    loadLevel();
    look();
    tick();
    ASSERT_TRUE(lock().hasPointerHandler(PointerType::Tap, "fernrohr_ende"));
    level->set("standby", "ja");
    tick();
    EXPECT_EQ(zone().currentFrame(), 2);
    EXPECT_FALSE(zone().hasTickHandler("fernrohr_hittest"));
    EXPECT_EQ(zone().child("interaktion"), nullptr) << "the button has gone with frame 1";
    EXPECT_FALSE(lock().hasPointerHandler(PointerType::Tap, "fernrohr_ende"));
    tapAnywhere();
    EXPECT_EQ(overlay().currentFrame(), 2);
}

// ---- the shipped levels, played through the controls --------------------------------------------

class ShippedTelescopes : public wm::testing::LevelRoutes {
protected:
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }
};

// In map4 and map5 a look near the start glides to the far recipient, whose bubble keeps asking
// though it is far beyond the character's reach, and its end glides back; the tip on show stays.
TEST_F(ShippedTelescopes, ALookNearTheStartOfMap4AndMap5ShowsTheRecipientAndComesBack) {
    struct Case {
        const char* level;
        int score;
        double laneY;   // walked to first: in map5 the low lane, out of the wolves' sight
    };
    for (const Case& c : {Case{"map4", 4, 0}, Case{"map5", 5, 130}}) {
        SCOPED_TRACE(c.level);
        enterWithScore(c.level, c.score);
        ASSERT_FALSE(HasFatalFailure());
        Clip& tips = at("tutorial");
        until([&] { return tips.child("txt_blase")->visible(); }, 400, "the pigeon's greeting");
        walkAlong(false, c.laneY);
        startALook();
        ASSERT_FALSE(HasFatalFailure());
        Clip& recipient = at("appcam/app/empfanger");
        Clip& camera = at("appcam/app/kamera");
        Clip& bubble = *recipient.child("brief_blase");
        ASSERT_GT(recipient.x() - x(), 2 * level().num("plop_radius"));
        tick(120);
        EXPECT_NEAR(camera.x(), recipient.x(), 20) << "the view has come to the recipient";
        EXPECT_NEAR(camera.y(), recipient.y() - 270, 20);
        EXPECT_TRUE(bubble.isPlaying()) << "the far recipient keeps asking while seen";
        EXPECT_FALSE(shell().child("home_btn")->visible());
        EXPECT_NE(state("charazustand"), "erwischt") << "no wolf saw the messenger at the telescope";
        endTheLook();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(shell().child("home_btn")->visible());
        tick(150);
        EXPECT_NEAR(camera.x(), x(), 30) << "the view is back with the character";
        EXPECT_NEAR(camera.y(), y() - 90, 30);
        tick(10);
        EXPECT_EQ(bubble.currentLabel(), "plop") << "out of reach again, it rests";
        EXPECT_EQ(tips.currentFrame(), 1);
        EXPECT_TRUE(controlsFree());
        walk(kRight, 20);
        EXPECT_GT(x(), 0) << "the controls walk again";
    }
}

}  // namespace
