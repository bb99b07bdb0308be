// The last level's watchers and the two interruptions of play: a sensor catches the shadow in a
// watcher's sight, the capture and game-over sequences take the controls, ask the shell for an
// advert, put the character on its respawn point, wait for the continue button and hand back.
#include <gtest/gtest.h>

#include <string>

#include "goals_fixture.h"

using namespace wm;

namespace {

// A map5-like level. Watcher `enemy` stands at (800, 400): `sichtweite` covers x 300..700 (its
// left), `sichtweite2` x 900..1300 (its right), `sichtweite3` x 750..850 (both sides), all y
// 300..500. Watcher `enemy2` stands at (3000, 400) with its zones likewise at 2700, 3300, 3000
// and one more below it at (3000, 800). The continue button's layout place is (640, 360); the
// hider takes it away at the level's start. `$GAMEOVER` is the game-over form.
std::string levelSymbols(const std::string& gameover = "gameover_animation_220") {
    std::string s = R"(
    "level": { "class": "level_map5", "frames": 5, "children": [
      { "name": "appcam", "symbol": "appcam", "frames": [1, 4] },
      { "name": "controlverbot", "symbol": "controlverbot", "frames": [1, 4] },
      { "name": "joystickrand", "symbol": "mark", "x": 150, "y": 600, "frames": [1, 4] },
      { "name": "joystick", "symbol": "mark", "x": 150, "y": 600, "frames": [1, 4] },
      { "name": "joysticklook", "symbol": "knopf", "x": 150, "y": 600, "frames": [1, 4] },
      { "name": "steheninitiieren", "symbol": "ruht3", "frames": [1, 4] },
      { "name": "erwischt", "symbol": "capture", "frames": [1, 4] },
      { "name": "gameover", "symbol": "gameover", "frames": [1, 4] },
      { "name": "btn_weiter", "symbol": "knopf", "x": 640, "y": 360, "frames": [1, 4] },
      { "name": "hider", "symbol": "hider", "frames": [1, 4] },
      { "name": "dimmer", "symbol": "dimmer", "frames": [1, 4] } ] },
    "capture": { "class": "erwischt_227", "frames": 212 },
    "gameover": { "class": "$GAMEOVER", "frames": 170, "children": [
      { "name": "btn", "symbol": "knopf", "x": 640, "y": 200, "alpha": 0.5, "frames": [2, 170] },
      { "name": "btn_dimmer", "symbol": "own_dimmer", "frames": [2, 170] } ] },
    "hider": { "class": "initiate_btn_228", "frames": 30 },
    "dimmer": { "class": "btn_availbablemachen_225", "frames": 120 },
    "own_dimmer": { "class": "btn_availbablemachen_165", "frames": 120 },
    "appcam": { "input": false, "children": [ { "name": "app", "symbol": "world" } ] },
    "world": { "input": false, "children": [
      { "name": "schatten", "symbol": "schatten", "x": 200, "y": 1000 },
      { "name": "abstopper", "symbol": "mark", "x": 200, "y": 1000 },
      { "name": "staub", "symbol": "mark", "x": 200, "y": 1000 },
      { "name": "chara", "symbol": "chara", "x": 200, "y": 1000 },
      { "name": "kamera", "symbol": "mark" },
      { "name": "kameraziel", "symbol": "mark" },
      { "name": "empfanger", "symbol": "mark", "x": 6000 },
      { "name": "hacke", "symbol": "hacke", "x": 200, "y": 1000 },
      { "name": "enemy", "symbol": "watcher", "x": 800, "y": 400 },
      { "name": "sichtweite", "symbol": "sight", "x": 500, "y": 400 },
      { "name": "sichtweite2", "symbol": "sight", "x": 1100, "y": 400 },
      { "name": "sichtweite3", "symbol": "sight_narrow", "x": 800, "y": 400 },
      { "symbol": "sensor1" },
      { "name": "enemy2", "symbol": "watcher", "x": 3000, "y": 400 },
      { "name": "_sichtweite", "symbol": "sight", "x": 2700, "y": 400 },
      { "name": "_sichtweite2", "symbol": "sight", "x": 3300, "y": 400 },
      { "name": "_sichtweite3", "symbol": "sight_narrow", "x": 3000, "y": 400 },
      { "name": "_sichtweite4", "symbol": "sight", "x": 3000, "y": 800 },
      { "symbol": "sensor2" } ] },
    "chara": { "frames": 3, "labels": { "standby": 3 }, "input": false },
    "hacke": { "input": false, "children": [ { "name": "objekt", "symbol": "pickaxe" } ] },
    "pickaxe": { "class": "ruht", "frames": 20, "labels": { "ablegen": 10 } },
    "watcher": { "class": "enemy_98", "frames": 400, "input": false,
      "children": [ { "name": "chara", "symbol": "guard" } ] },
    "guard": { "class": "ruht", "frames": 3, "labels": { "erwischt": 2 } },
    "sight": { "input": false, "art": [ { "rect": "#ff000030", "box": [-200, -100, 400, 200] } ] },
    "sight_narrow": { "input": false, "art": [ { "rect": "#ff000030", "box": [-50, -100, 100, 200] } ] },
    "sensor1": { "class": "erkennungs_sensor_112", "frames": 10 },
    "sensor2": { "class": "detektor2_113", "frames": 10 }
    )";
    for (std::size_t at; (at = s.find("$GAMEOVER")) != std::string::npos;) s.replace(at, 9, gameover);
    return s;
}

class WatchersTest : public goaltest::GoalsTest {
protected:
    void loadLevel(const std::string& gameover = "gameover_animation_220") {
        load(levelSymbols(gameover));
        // Far from every watcher's sight, hands free, nothing touched yet.
        moveShadow(200, 1000);
    }

    Clip& capture() { return at("erwischt"); }
    Clip& gameover() { return at("gameover"); }
    Clip& weiter() { return at("btn_weiter"); }
    Clip& enemy(const char* name = "enemy") { return at(std::string("appcam/app/") + name); }
    Clip& chara() { return *level->clipRef("chara"); }
    Clip& shadow() { return *level->clipRef("schatten"); }
    Clip& target() { return *level->clipRef("kameraziel"); }
    bool locked() { return at("controlverbot").currentLabel() == "an"; }
    bool menuShown() { return shell->child("home_btn")->visible(); }
    bool resting(Clip& seq) { return seq.currentFrame() == 1 && !seq.isPlaying(); }
    static Point pos(const Clip& c) { return {c.x(), c.y()}; }

    // Runs one sensor test of the shadow at (x, y) with the watchers looking the given way.
    void testAt(double x, double y, bool looksRight) {
        if (looksRight)
            for (const char* w : {"enemy", "enemy2"}) enemy(w).gotoAndPlay(301);
        moveShadow(x, y);
        tick(10);
    }
    // Caught by `enemy` in its left sight zone: the sensor's test has just started the capture,
    // whose first frame of action comes on the next tick.
    void caught() {
        moveShadow(500, 400);
        ASSERT_TRUE(tickUntil([&] { return capture().isPlaying(); }, 10));
        ASSERT_EQ(capture().currentFrame(), 1);
    }
};

#define EXPECT_AT(clip, px, py)          \
    do {                                 \
        EXPECT_DOUBLE_EQ((clip).x(), px); \
        EXPECT_DOUBLE_EQ((clip).y(), py); \
    } while (0)

TEST_F(WatchersTest, SensorSeesOnlyWhereTheWatcherLooks) {
    struct Case {
        const char* what;
        bool looksRight;
        double x, y;
        const char* catcher;   // null: not seen
    };
    const Case cases[] = {
        {"left zone, looking left", false, 500, 400, "enemy"},
        {"right zone, looking left", false, 1100, 400, nullptr},
        {"right zone, looking right", true, 1100, 400, "enemy"},
        {"left zone, looking right", true, 500, 400, nullptr},
        {"at the watcher's x, looking left", false, 800, 400, "enemy"},
        {"at the watcher's x, looking right", true, 800, 400, "enemy"},
        {"left of it outside every zone", false, 500, 700, nullptr},
        {"second watcher, its left zone", false, 2700, 400, "enemy2"},
        {"second watcher, its fourth zone", false, 3000, 800, "enemy2"},
        {"second watcher, its right zone, looking left", false, 3300, 400, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLevel();
        testAt(c.x, c.y, c.looksRight);
        EXPECT_EQ(capture().isPlaying(), c.catcher != nullptr);
        for (const char* w : {"enemy", "enemy2"}) {
            SCOPED_TRACE(w);
            bool caughtBy = c.catcher && std::string(c.catcher) == w;
            EXPECT_EQ(enemy(w).isPlaying(), !caughtBy);
            EXPECT_EQ(enemy(w).child("chara")->currentLabel() == "erwischt", caughtBy);
        }
        if (c.catcher) EXPECT_AT(target(), enemy(c.catcher).x(), enemy(c.catcher).y() - 50);
        EXPECT_EQ(enemy("enemy").str("kucktnach"), c.looksRight ? "rechts" : "links");
    }
}

TEST_F(WatchersTest, ShadowCrossingBetweenTwoTestsIsNotSeen) {
    loadLevel();
    Clip* sensor = byClass(world(), "erkennungs_sensor_112");
    ASSERT_NE(sensor, nullptr);
    ASSERT_TRUE(runTo(*sensor, 10));
    moveShadow(500, 400);
    tick(8);
    moveShadow(500, 700);
    tick(2);
    EXPECT_EQ(sensor->currentFrame(), 10);
    EXPECT_TRUE(resting(capture()));
}

TEST_F(WatchersTest, CaptureTakesTheCharacterAndGivesItBackAfterTheTap) {
    loadLevel();
    level->set("respawnx", 300);
    level->set("respawny", 650);
    level->set("brief", "ausgeliefert");
    caught();
    // The player was walking right with the knob out of its rest.
    at("joystick").setPosition(260, 540);
    level->set("steuerbewegung", "rechts");

    ASSERT_TRUE(runTo(capture(), 2));
    EXPECT_FALSE(shadow().visible());
    EXPECT_FALSE(level->clipRef("charastaub")->visible());
    EXPECT_TRUE(locked());
    EXPECT_FALSE(at("joysticklook").visible());
    EXPECT_AT(at("joystick"), 150, 600);
    EXPECT_EQ(word("steuerbewegung"), "nichts");
    EXPECT_TRUE(at("steheninitiieren").isPlaying());

    ASSERT_TRUE(runTo(capture(), 64));
    EXPECT_EQ(word("charazustand"), "erwischt");

    // Until the stop frame the shadow stays where it was caught and the camera on the watcher,
    // however often the sensor sees it again.
    ASSERT_TRUE(runTo(capture(), 148));
    EXPECT_AT(shadow(), 500, 400);
    EXPECT_AT(target(), 800, 350);
    EXPECT_TRUE(menuShown());
    tick();
    EXPECT_FALSE(menuShown());

    ASSERT_EQ(logCount("interstitial geschalten"), 0);
    ASSERT_TRUE(runTo(capture(), 174));
    EXPECT_EQ(logCount("interstitial geschalten"), 1);
    EXPECT_FALSE(capture().isPlaying());
    EXPECT_AT(weiter(), 640, 360);
    EXPECT_AT(chara(), 300, 650);
    EXPECT_AT(shadow(), 300, 650);
    EXPECT_AT(target(), 300, 560);
    EXPECT_EQ(word("charazustand"), "anland");
    EXPECT_TRUE(shadow().visible());
    EXPECT_TRUE(level->clipRef("charastaub")->visible());
    EXPECT_EQ(enemy().child("chara")->currentLabel(), "erwischt");

    // It waits for the player, advert or not.
    tick(60);
    EXPECT_EQ(capture().currentFrame(), 174);
    EXPECT_TRUE(locked());
    tapOn(weiter());
    EXPECT_TRUE(capture().isPlaying());
    EXPECT_AT(weiter(), 640, 5360);

    ASSERT_TRUE(runTo(capture(), 178));
    EXPECT_TRUE(enemy().isPlaying());
    EXPECT_EQ(enemy().child("chara")->currentFrame(), 1);
    EXPECT_FALSE(menuShown());
    ASSERT_TRUE(runTo(capture(), 209));
    EXPECT_TRUE(menuShown());
    EXPECT_TRUE(locked());
    ASSERT_TRUE(tickUntil([&] { return resting(capture()); }, 5));
    EXPECT_FALSE(locked());
    EXPECT_TRUE(at("joysticklook").visible());
    EXPECT_EQ(logCount("interstitial geschalten"), 1);
    // The world keeps its state: only the character moved.
    EXPECT_EQ(word("brief"), "ausgeliefert");
}

TEST_F(WatchersTest, ContinueTapLeavesTheButtonOnceTheSequenceMovesOn) {
    loadLevel();
    caught();
    ASSERT_TRUE(runTo(capture(), 174));
    tapOn(weiter());
    ASSERT_TRUE(runTo(capture(), 176));
    // Brought back into view by hand, the button no longer moves the sequence.
    weiter().setY(360);
    ASSERT_TRUE(runTo(capture(), 200));
    capture().stop();
    tapOn(weiter());
    EXPECT_FALSE(capture().isPlaying());
    EXPECT_AT(weiter(), 640, 360);
}

// Caught while falling into a gap: both sequences wait on the one continue button. It shows
// once, a tap sends both on and it leaves; a sequence that comes to its wait later shows it again.
TEST_F(WatchersTest, ACaptureAndAGameOverShareTheContinueButton) {
    struct Case {
        const char* what;
        bool tapBetween;   // the player taps while only the first sequence waits
    };
    for (const Case& c : {Case{"both waiting", false}, Case{"one after the other", true}}) {
        SCOPED_TRACE(c.what);
        loadLevel();
        caught();
        gameover().play();   // the fall into the gap
        ASSERT_TRUE(runTo(gameover(), 126));
        EXPECT_AT(weiter(), 640, 360);
        if (c.tapBetween) {
            tapOn(weiter());
            EXPECT_TRUE(gameover().isPlaying());
            EXPECT_AT(weiter(), 640, 5360);
        }
        ASSERT_TRUE(runTo(capture(), 174));
        EXPECT_AT(weiter(), 640, 360);   // in view, not moved up twice
        tapOn(weiter());
        EXPECT_TRUE(capture().isPlaying());
        if (!c.tapBetween) {
            EXPECT_TRUE(gameover().isPlaying());
        }
        EXPECT_AT(weiter(), 640, 5360);
        ASSERT_TRUE(tickUntil([&] { return resting(capture()) && resting(gameover()); }, 300));
        EXPECT_FALSE(locked());
        EXPECT_AT(weiter(), 640, 5360);
    }
}

TEST_F(WatchersTest, CaughtCarryingThePickaxePutsItDown) {
    struct Case {
        const char* carried;
        bool putsPickaxeDown;
    };
    const Case cases[] = {{"apfelgelb", true}, {"apfel", false}, {"nichts", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carried);
        loadLevel();
        level->set("charatraegt", c.carried);
        chara().gotoAndPlay(2);
        caught();
        ASSERT_TRUE(runTo(capture(), 64));
        Clip& pickaxe = at("appcam/app/hacke/objekt");
        EXPECT_EQ(pickaxe.currentLabel() == "ablegen" && pickaxe.isPlaying(), c.putsPickaxeDown);
        if (c.putsPickaxeDown) {
            EXPECT_EQ(chara().currentFrame(), 1);
            EXPECT_FALSE(chara().isPlaying());
        }
        EXPECT_EQ(word("charazustand"), "erwischt");
    }
}

TEST_F(WatchersTest, GameOverPutsTheCharacterOnItsRespawnPoint) {
    struct Case {
        const char* what;
        double rx, ry;
    };
    const Case cases[] = {{"no respawn point touched yet", 0, 0}, {"after a respawn point", 420, 760}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLevel();
        if (c.rx || c.ry) {
            level->set("respawnx", c.rx);
            level->set("respawny", c.ry);
        }
        moveShadow(1500, 900);
        level->set("charazustand", "totfallen");
        gameover().play();   // what the fall does

        ASSERT_TRUE(runTo(gameover(), 2));
        EXPECT_TRUE(locked());
        EXPECT_FALSE(shadow().visible());
        ASSERT_TRUE(runTo(gameover(), 101));
        EXPECT_FALSE(menuShown());
        ASSERT_TRUE(runTo(gameover(), 126));
        EXPECT_EQ(logCount("interstitial geschalten"), 1);
        EXPECT_FALSE(gameover().isPlaying());
        EXPECT_AT(weiter(), 640, 360);
        EXPECT_AT(chara(), c.rx, c.ry);
        EXPECT_AT(shadow(), c.rx, c.ry);
        EXPECT_AT(target(), c.rx, c.ry - 90);
        EXPECT_EQ(word("charazustand"), "anland");
        EXPECT_TRUE(shadow().visible());

        tick(30);
        EXPECT_EQ(gameover().currentFrame(), 126);
        tapOn(weiter());
        EXPECT_AT(weiter(), 640, 5360);
        ASSERT_TRUE(runTo(gameover(), 161));
        EXPECT_TRUE(menuShown());
        EXPECT_TRUE(locked());
        ASSERT_TRUE(runTo(gameover(), 164));
        EXPECT_FALSE(locked());
        EXPECT_TRUE(gameover().isPlaying());
        ASSERT_TRUE(tickUntil([&] { return resting(gameover()); }, 10));
        EXPECT_EQ(logCount("interstitial geschalten"), 1);
    }
}

TEST_F(WatchersTest, AnInLevelMenuLeftOpenComesBackClosed) {
    loadLevel();
    Clip& menu = *shell->child("home_btn");
    menu.gotoAndStop(3);   // the player had opened it
    moveShadow(1500, 900);
    level->set("charazustand", "totfallen");
    gameover().play();
    ASSERT_TRUE(runTo(gameover(), 102));
    EXPECT_FALSE(menuShown());
    ASSERT_TRUE(runTo(gameover(), 126));
    tapOn(weiter());
    ASSERT_TRUE(runTo(gameover(), 161));
    EXPECT_TRUE(menuShown());
    EXPECT_EQ(menu.currentFrame(), 1);
}

TEST_F(WatchersTest, GameOverWithItsOwnButton) {
    struct Case {
        const char* form;
        bool pressAlone;   // a press resumes; otherwise only a full tap does
    };
    const Case cases[] = {{"gameover_animation_159", true}, {"gameover_animation_179", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        loadLevel(c.form);
        level->set("respawnx", 300);
        level->set("respawny", 650);
        tick(30);   // the hider has taken the level's continue button away
        EXPECT_AT(weiter(), 640, 5360);
        gameover().play();
        ASSERT_TRUE(runTo(gameover(), 126));
        EXPECT_FALSE(gameover().isPlaying());
        EXPECT_EQ(logCount("interstitial geschalten"), 1);
        EXPECT_AT(chara(), 300, 650);
        EXPECT_AT(target(), 300, 560);
        EXPECT_EQ(word("charazustand"), "anland");
        Clip& own = at("gameover/btn");
        EXPECT_DOUBLE_EQ(own.alpha(), 1);   // its dimmer has run
        EXPECT_AT(weiter(), 640, 5360);      // the level's button stays away

        Point p = middle(own);
        stage->pointerDown(p.x, p.y);
        EXPECT_EQ(gameover().isPlaying(), c.pressAlone);
        stage->pointerUp(p.x, p.y);
        EXPECT_TRUE(gameover().isPlaying());
        ASSERT_TRUE(runTo(gameover(), 164));
        EXPECT_FALSE(locked());
    }
}

TEST_F(WatchersTest, EveryGameOverAsksForAnAdvert) {
    loadLevel();
    adverts.setSupported(true);
    adverts.initialise("unit-under-test");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        gameover().play();
        ASSERT_TRUE(runTo(gameover(), 126));
        EXPECT_EQ(logCount("interstitial geschalten"), round);
        tapOn(weiter());
        ASSERT_TRUE(tickUntil([&] { return resting(gameover()); }, 60));
    }
    int requests = 0;
    for (const auto& call : adverts.calls())
        if (call == "request unit-under-test") ++requests;
    EXPECT_EQ(requests, 2);
}

TEST_F(WatchersTest, ContinueButtonStaysAwayOutsideTheWait) {
    loadLevel();
    Clip& dimmer = at("dimmer");
    tick();
    EXPECT_DOUBLE_EQ(weiter().alpha(), 0.5);
    EXPECT_AT(weiter(), 640, 360);
    ASSERT_TRUE(runTo(at("hider"), 23));
    EXPECT_AT(weiter(), 640, 5360);
    EXPECT_FALSE(at("hider").isPlaying());
    ASSERT_TRUE(runTo(dimmer, 117));
    EXPECT_DOUBLE_EQ(weiter().alpha(), 1);
    tick(200);
    EXPECT_FALSE(dimmer.isPlaying());
    EXPECT_AT(weiter(), 640, 5360);
    // The button only takes taps while it is up: a tap at its place finds nothing to resume.
    gameover().play();
    tick(20);
    stage->pointerDown(640, 360);
    stage->pointerUp(640, 360);
    EXPECT_TRUE(gameover().isPlaying());
    ASSERT_TRUE(runTo(gameover(), 126));
    EXPECT_AT(weiter(), 640, 360);
}

TEST_F(WatchersTest, StandbyStopsTheWatchersAndTheirSensors) {
    loadLevel();
    Clip* sensor = byClass(world(), "erkennungs_sensor_112");
    ASSERT_NE(sensor, nullptr);
    // In the first watcher's sight as its sensor's test comes round, on the tick the level is
    // left; the second watcher is about to turn.
    moveShadow(500, 400);
    ASSERT_TRUE(runTo(*sensor, 9));
    enemy("enemy2").gotoAndPlay(300);
    level->play();   // the shell leaves the level
    tick();
    EXPECT_EQ(word("standby"), "ja");
    EXPECT_EQ(sensor->currentFrame(), 10);
    EXPECT_FALSE(sensor->isPlaying());
    EXPECT_TRUE(resting(capture()));
    EXPECT_TRUE(enemy().isPlaying());
    EXPECT_NE(enemy().child("chara")->currentLabel(), "erwischt");
    EXPECT_EQ(enemy("enemy2").currentFrame(), 301);
    EXPECT_FALSE(enemy("enemy2").isPlaying());
}

TEST_F(WatchersTest, BarkingPlaysTheInnerHead) {
    load(R"(
      "level": { "class": "level_map5", "frames": 5, "children": [ { "name": "wolf", "symbol": "wolf" } ] },
      "wolf": { "class": "wolf_baellen_108", "frames": 40, "children": [ { "name": "kopf", "symbol": "head" } ] },
      "head": { "class": "ruht", "children": [ { "name": "kopf", "symbol": "inner" } ] },
      "inner": { "class": "ruht", "frames": 12 })");
    Clip& wolf = at("wolf");
    Clip& inner = at("wolf/kopf/kopf");
    // Made together with the barking clip, the head rests itself after the bark's first frame.
    ASSERT_FALSE(inner.isPlaying());
    tick();
    ASSERT_TRUE(runTo(wolf, 1, 60));
    EXPECT_TRUE(inner.isPlaying());
    EXPECT_FALSE(at("wolf/kopf").isPlaying());
}

TEST_F(WatchersTest, WatcherFigureWithoutItsCatchingPoseIsLoggedAtSetUp) {
    const char* figures[] = {R"("guard": { "frames": 3, "labels": { "erwischt": 2 } })", R"("guard": { "frames": 3 })"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(figures[i]);
        LoadResult r = parseMovie(std::string(R"({ "root": "watcher", "symbols": { )") + figures[i] +
                                      R"(, "watcher": { "class": "enemy_98", "frames": 400, "children": [ { "name": "chara", "symbol": "guard" } ] } } })",
                                  "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        Services services;
        services.log = &log;
        Stage probe(registry, services, 30);
        log.clear();
        ClipPtr clip = probe.instantiate(*r.movie->root(), "probe");
        EXPECT_EQ(log.contains("needs the label `erwischt`"), i == 1);
    }
}

}  // namespace
