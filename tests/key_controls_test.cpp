// Keys and pads on the game's own controls: the stick, the spring, the use key, Escape; the
// replay's key and pad lines; and the mountain pastures won by keyboard alone and by pad alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "keys_fixture.h"

using namespace wm;
using namespace wm::testing;

namespace {

TEST(KeyControlsMapping, KeysPadButtonsAndTheStickGiveTheEightDirections) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::string> pad;
        double stickX, stickY;
        int dx, dy;
    };
    const double d = std::sqrt(0.5);
    const Case cases[] = {
        {{"right"}, {"dpright"}, 1, 0, 1, 0},
        {{"a"}, {"dpleft"}, -1, 0, -1, 0},
        {{"w"}, {"dpup"}, 0, -1, 0, -1},
        {{"down"}, {"dpdown"}, 0, 0.9, 0, 1},
        {{"up", "d"}, {"dpup", "dpright"}, d, -d, 1, -1},
        {{"w", "left"}, {"dpup", "dpleft"}, -d, -d, -1, -1},
        {{"s", "a"}, {"dpdown", "dpleft"}, -0.5, 0.5, -1, 1},
        {{"down", "right"}, {"dpdown", "dpright"}, 0.6, 0.7, 1, 1},
        // Opposite keys cancel; a stick inside its dead zone steers nothing.
        {{"left", "right"}, {"dpleft", "dpright"}, 0.2, -0.2, 0, 0},
        // Near an axis the stick snaps to the straight direction.
        {{"right"}, {"dpright"}, 0.9, 0.2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[0] + (c.keys.size() > 1 ? "+" + c.keys[1] : ""));
        KeyControls keys, pad, stick;
        for (auto& k : c.keys) ASSERT_TRUE(keys.keyDown(k));
        for (auto& b : c.pad) ASSERT_TRUE(pad.padDown(b));
        stick.padAxis("leftx", c.stickX);
        stick.padAxis("lefty", c.stickY);
        EXPECT_EQ(keys.dirX(), c.dx);
        EXPECT_EQ(keys.dirY(), c.dy);
        EXPECT_EQ(pad.dirX(), c.dx);
        EXPECT_EQ(pad.dirY(), c.dy);
        EXPECT_EQ(stick.dirX(), c.dx);
        EXPECT_EQ(stick.dirY(), c.dy);
        for (auto& k : c.keys) keys.keyUp(k);
        EXPECT_EQ(keys.dirX(), 0);
        EXPECT_EQ(keys.dirY(), 0);
    }
    KeyControls c;
    EXPECT_FALSE(c.keyDown("q")) << "keys the game does not use are ignored";
    EXPECT_FALSE(c.padDown("guide"));
    EXPECT_FALSE(c.padAxis("righty", 1));
    // A pad unplugged lets go of what it held, and the keys keep theirs.
    c.keyDown("up");
    c.padDown("dpright");
    c.padGone();
    EXPECT_EQ(c.dirX(), 0);
    EXPECT_EQ(c.dirY(), -1);
}

TEST(KeyControlsReplay, ReadsKeyAndPadLinesAndNamesBadOnes) {
    std::vector<ReplayEvent> events;
    std::string error;
    ASSERT_TRUE(parseReplay("5 key down right\n"
                            "9 key up right\n"
                            "10 pad down a\n"
                            "11 pad axis leftx -0.75\n"
                            "12 pad up a\n"
                            "13 pad removed\n",
                            events, error))
        << error;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, ReplayEvent::Kind::KeyDown);
    EXPECT_EQ(events[0].name, "right");
    EXPECT_EQ(events[1].kind, ReplayEvent::Kind::KeyUp);
    EXPECT_EQ(events[2].kind, ReplayEvent::Kind::PadDown);
    EXPECT_EQ(events[3].kind, ReplayEvent::Kind::PadAxis);
    EXPECT_EQ(events[3].name, "leftx");
    EXPECT_DOUBLE_EQ(events[3].x, -0.75);
    EXPECT_EQ(events[4].kind, ReplayEvent::Kind::PadUp);
    EXPECT_EQ(events[5].kind, ReplayEvent::Kind::PadRemoved);

    struct Bad {
        const char* text;
        const char* errorPart;
    };
    const Bad bad[] = {
        {"1 key down\n", "needs a name"},
        {"1 key down q\n", "unknown key `q`"},
        {"1 key press e\n", "down or up"},
        {"1 pad down guide\n", "unknown pad button `guide`"},
        {"1 pad axis righty 0.5\n", "leftx or lefty"},
        {"1 pad axis leftx 2\n", "from -1 to 1"},
        {"1 pad axis leftx nan\n", "from -1 to 1"},
        {"1 key down e extra\n", "unexpected `extra`"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        std::vector<ReplayEvent> out;
        std::string why;
        EXPECT_FALSE(parseReplay(b.text, out, why));
        EXPECT_NE(why.find(b.errorPart), std::string::npos) << why;
        EXPECT_NE(why.find("line 1"), std::string::npos) << why;
    }
}

// The tutorial's meadow, played with the keys.
class KeysInALevel : public LevelRoutes {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        hands = Hands::Keys;
        enterLevel("tutorial");
    }
    void key(bool down, const std::string& name) {
        ReplayEvent ev;
        ev.kind = down ? ReplayEvent::Kind::KeyDown : ReplayEvent::Kind::KeyUp;
        ev.name = name;
        game->handle(ev);
    }
};

TEST_F(KeysInALevel, EachDirectionWalksAndFacesAsTheFingerOnTheStickDoes) {
    struct Case {
        std::vector<std::string> keys;
        const char* word;
        int dx, dy;
        double scaleX;   // facing: 1 left, -1 right, 0 unchanged
    };
    const Case cases[] = {
        {{"right"}, "rechts", 1, 0, -1},
        {{"left"}, "links", -1, 0, 1},
        {{"w"}, "oben", 0, -1, 0},
        {{"s"}, "unten", 0, 1, 0},
        {{"up", "right"}, "obenrechts", 1, -1, -1},
        {{"w", "a"}, "obenlinks", -1, -1, 1},
        {{"down", "left"}, "untenlinks", -1, 1, 1},
        {{"s", "d"}, "untenrechts", 1, 1, -1},
    };
    Clip& look = at("joysticklook");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        double x0 = x(), y0 = y(), facing = chara().scaleX();
        for (auto& k : c.keys) key(true, k);
        tick(8);
        EXPECT_EQ(state("steuerbewegung"), c.word);
        EXPECT_EQ(state("charablickrichtung"), c.word);
        EXPECT_EQ(state("charabewegung"), "laufen");
        // The on-screen joystick shows the push, as under a finger.
        EXPECT_EQ(look.currentLabel(), c.word);
        EXPECT_EQ(look.alpha(), 1);
        EXPECT_EQ(stage().dragged(), &at("joystick"));
        EXPECT_EQ(c.dx == 0, std::abs(x() - x0) < 1e-9);
        EXPECT_EQ(c.dy == 0, std::abs(y() - y0) < 1e-9);
        if (c.dx) {
            EXPECT_EQ(x() > x0, c.dx > 0);
        }
        if (c.dy) {
            EXPECT_EQ(y() > y0, c.dy > 0);
        }
        EXPECT_EQ(chara().scaleX(), c.scaleX ? c.scaleX : facing);
        for (auto& k : c.keys) key(false, k);
        tick(3);
        EXPECT_EQ(state("steuerbewegung"), "nichts");
        EXPECT_EQ(state("charabewegung"), "stehen");
        EXPECT_EQ(look.alpha(), 0.5);
        EXPECT_FALSE(stage().pointerIsDown());
        // Back to the middle of the meadow for the next one.
        double bx = x() - x0, by = y() - y0;
        if (std::abs(bx) > 1) walkAlong(true, x0);
        if (std::abs(by) > 1) walkAlong(false, y0);
    }
}

TEST_F(KeysInALevel, ASecondKeyTurnsTheHeldWalkAndTheFingerNeverLeavesTheStick) {
    key(true, "right");
    tick(5);
    EXPECT_EQ(state("steuerbewegung"), "rechts");
    key(true, "up");
    tick(2);
    EXPECT_EQ(state("steuerbewegung"), "obenrechts");
    key(false, "right");
    tick(2);
    EXPECT_EQ(state("steuerbewegung"), "oben");
    EXPECT_EQ(stage().dragged(), &at("joystick"));
    key(false, "up");
    tick(3);
    EXPECT_EQ(state("charabewegung"), "stehen");
}

TEST_F(KeysInALevel, SpaceChargesWhileHeldAndJumpsTheWayTheCharacterFacesOnRelease) {
    struct Case {
        int held;
        double speed;
    };
    // The charge's steps: 5 at once, 6 from its frame 33, 7 from 51.
    for (const Case& c : {Case{10, 5}, Case{40, 6}, Case{55, 7}}) {
        SCOPED_TRACE(c.held);
        walk(kRight, 3);
        double x0 = x();
        key(true, "space");
        tick(c.held);
        EXPECT_EQ(at("steuerungoben").currentLabel(), "press");
        EXPECT_EQ(level().num("sprunggeschwindigkeit"), c.speed);
        EXPECT_EQ(state("charaspringen"), "nein") << "no jump while the spring is held";
        key(false, "space");
        until([&] { return state("charaspringen") == "ja"; }, 10, "the take-off");
        until([&] { return state("charaspringen") == "nein" && state("charabewegung") == "stehen"; }, 80, "the landing");
        EXPECT_GT(x(), x0 + 40 * c.speed) << "jumped right, at the charged speed";
        walkAlong(true, tutorial_layout::kStartX);
    }
    // Space pressed while walking leaves the stick for the spring, as one finger must.
    key(true, "left");
    tick(5);
    key(true, "space");
    tick(3);
    EXPECT_EQ(at("steuerungoben").currentLabel(), "press");
    EXPECT_NE(stage().dragged(), &at("joystick"));
    double x0 = x();
    key(false, "space");
    until([&] { return state("charaspringen") == "ja"; }, 10, "the take-off");
    EXPECT_EQ(state("charablickrichtung"), "links");
    // Still held, the arrow takes the stick again once the character is down.
    until([&] { return state("charaspringen") == "nein"; }, 80, "the landing");
    until([&] { return state("charabewegung") == "laufen"; }, 10, "the walk to go on");
    EXPECT_LT(x(), x0 - 100);
    key(false, "left");
    tick(3);
}

// The level's arrival flight holds the controls locked.
class KeysDuringTheIntro : public LevelRoutes {};

TEST_F(KeysDuringTheIntro, HiddenControlsTakeNoKeysAndAHeldKeyTakesTheStickWhenTheyComeBack) {
    hands = Hands::Keys;
    levelName = "mountains1";
    boot();
    ASSERT_TRUE(game->startInLevel(levelName));
    until([&] { return shell().clipRef("mountains1_mc") != nullptr; }, 100, "the level to load");
    until([&] { return level().child("controlverbot") && level().child("controlverbot")->currentLabel() == "an"; }, 100,
          "the intro to lock the controls");
    button(true, "right");
    button(true, "jump");
    double x0 = x();
    while (!controlsFree()) {
        tick();
        ASSERT_EQ(state("steuerbewegung"), "nichts");
        ASSERT_NE(at("steuerungoben").currentLabel(), "press");
        ASSERT_EQ(x(), x0);
        ASSERT_LT(stage().tickCount(), 2000u) << "the controls never came back";
    }
    button(false, "jump");
    until([&] { return state("steuerbewegung") == "rechts"; }, 10, "the held arrow to take the stick");
    tick(5);
    EXPECT_GT(x(), x0);
    button(false, "right");
    tick(3);
}

TEST_F(KeysInALevel, TheUseKeyLooksThroughTheTelescopeAndEndsTheLook) {
    startALook();
    ASSERT_FALSE(HasFatalFailure());
    tick(70);
    key(true, "e");
    tick(2);
    key(false, "e");
    tick();
    EXPECT_EQ(state("durchfernrohrkucken"), "nein") << "the use key ends the look";
    until([&] { return at("fernrohr_controlverbot").currentLabel() == "aus"; }, 100, "the view to open out");
}

TEST_F(KeysInALevel, TheUseKeyPicksUpTheObjectInReachAndPutsTheCarriedOneDown) {
    // Nothing in reach: the use key presses nothing.
    key(true, "e");
    tick(2);
    EXPECT_FALSE(stage().pointerIsDown());
    key(false, "e");
    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    Clip& touch = touchArea("frucht");
    walkAlong(true, wrapper("frucht").x() - 60);
    walkAlong(false, wrapper("frucht").y());
    until([&] { return touch.visible(); }, 30, "the apple in reach");
    EXPECT_EQ(KeyControls::useTarget(stage(), level()), &touch);
    key(true, "return");
    tick(2);
    key(false, "return");
    until([&] { return carryable("frucht").currentFrame() == 16; }, 30, "the pick-up");
    EXPECT_EQ(state("charazustand"), "tragen");
    // Held while walking, the use key stops the walk and puts the apple down once it shows.
    key(true, "right");
    tick(10);
    key(true, "e");
    tick(6);
    EXPECT_EQ(state("charabewegung"), "stehen");
    EXPECT_NE(stage().dragged(), &at("joystick"));
    EXPECT_TRUE(stage().pointerIsDown()) << "the finger holds the carried apple";
    EXPECT_EQ(carryable("frucht").currentFrame(), 16) << "nothing happens before the key is let go";
    key(false, "e");
    key(false, "right");
    until([&] { return carryable("frucht").currentFrame() == 2; }, 30, "the put-down");
    EXPECT_EQ(state("charatraegt"), "nichts");
}

TEST_F(KeysInALevel, EscapeOpensAndClosesTheMenuAndClosesTheHelp) {
    Clip& menu = *find("home_btn");
    // Coming back in after the help the tutorial opened on arrival.
    until([&] { return menu.currentFrame() == 1; }, 60, "the menu button");
    key(true, "escape");
    tick();
    key(false, "escape");
    until([&] { return menu.currentFrame() == 90; }, 120, "the menu to open");
    key(true, "escape");
    tick();
    key(false, "escape");
    until([&] { return menu.currentFrame() == 1; }, 120, "the menu to close");
    // Its help button opens the help; Escape closes that first.
    key(true, "escape");
    tick();
    key(false, "escape");
    until([&] { return menu.currentFrame() == 90; }, 120, "the menu to open");
    GameFixture::tap(*menu.child("help_btn"));   // by finger here; by the focus with the help pages below
    Clip& help = *find("tutorial");
    until([&] { return help.currentFrame() == 2; }, 10, "the help to open");
    closeHelp();
    // The closing help brings the menu button back in.
    tick(40);
    until([&] { return menu.currentFrame() == 1; }, 60, "the menu button to show again");
    // The phone's back key still does only what it did.
    ReplayEvent back;
    back.kind = ReplayEvent::Kind::Back;
    game->handle(back);
    tick(30);
    EXPECT_EQ(menu.currentFrame(), 1);
}

TEST_F(KeysInALevel, AMousePressHeldKeepsThePointerFromTheKeys) {
    stage().pointerDown(5, 5);
    key(true, "right");
    tick(5);
    EXPECT_EQ(state("steuerbewegung"), "nichts");
    stage().pointerUp(5, 5);
    tick(5);
    EXPECT_EQ(state("steuerbewegung"), "rechts");
    key(false, "right");
    tick(3);
}

class HandsWalkthrough : public LevelRoutes, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        hands = GetParam() == 0 ? Hands::Keys : Hands::Pad;
        enterWithScore("mountains1", 2);
    }
};

TEST_P(HandsWalkthrough, TheMountainPasturesAreWonWithoutThePointer) {
    mountains1Route();
    ASSERT_FALSE(HasFatalFailure());
    deliver();
    until([&] { return savedScore() == 3; }, 30, "the progress to be saved");
    Clip& screen = *shell().child("success");
    until([&] { return screen.isPlaying(); }, 300, "the success screen");
}

INSTANTIATE_TEST_SUITE_P(KeysAndPad, HandsWalkthrough, ::testing::Values(0, 1),
                         [](const auto& p) { return p.param == 0 ? "Keyboard" : "Gamepad"; });

}  // namespace

namespace {

// The shell's screens by keyboard: a visible focus on the buttons a finger could tap.
class KeysOnTheScreens : public KeysFixture {
protected:
    std::string focused() {
        Clip* f = focusClip();
        return f ? f->name() : "";
    }
};

TEST_F(KeysOnTheScreens, TheFocusGoesRoundEachScreensButtonsAndEnterPressesIt) {
    hands = Hands::Keys;
    boot();
    until([&] { return shellRestsOn(121); }, 200, "the story");
    EXPECT_EQ(names(), std::vector<std::string>{"tatsch"});
    EXPECT_EQ(focused(), "") << "no focus shows until a key asks for it";
    press("use");
    EXPECT_EQ(focused(), "tatsch") << "the first press shows the focus and presses nothing";
    EXPECT_TRUE(shellRestsOn(121));
    press("use");
    until([&] { return shellRestsOn(322); }, 400, "the main menu");
    // The title, and once the info panel has come in (its stamp takes no tap before), the stamp
    // below it.
    EXPECT_EQ(names(), std::vector<std::string>{"interact"});
    Clip& panel = *find("social");
    until([&] { return panel.currentFrame() == 60 && !panel.isPlaying(); }, 300, "the info panel's entrance");
    EXPECT_EQ(names(), (std::vector<std::string>{"interact", "marke"}));
    press("down");
    EXPECT_EQ(focused(), "interact");
    press("down");
    EXPECT_EQ(focused(), "marke");
    press("up");
    EXPECT_EQ(focused(), "interact");
    press("up");
    EXPECT_EQ(focused(), "interact") << "nothing above the title";
    // The info panel opens with Enter and closes with Escape.
    press("down");
    ASSERT_EQ(focused(), "marke");
    pressKey("return");
    until([&] { return panel.currentFrame() == 161 && !panel.isPlaying(); }, 300, "the info panel to open");
    auto open = names();
    EXPECT_NE(std::find(open.begin(), open.end(), "backbtn"), open.end());
    EXPECT_EQ(std::find(open.begin(), open.end(), "interact"), open.end()) << "the panel covers the title";
    pressKey("escape");
    until([&] { return panel.currentFrame() == 60 && !panel.isPlaying(); }, 300, "the info panel to close");
    press("up");
    ASSERT_EQ(focused(), "interact");
    pressKey("return");
    until([&] { return shellRestsOn(401); }, 400, "the map");
    tick(60);
    EXPECT_EQ(names(), std::vector<std::string>{"tutorial_btn"});
    press("use");
    press("use");
    levelName = "tutorial";
    until([&] { return shell().clipRef("tutorial_mc") != nullptr; }, 600, "the flight into the tutorial");
    until([&] { return controlsFree(); }, 900, "the intro flight to hand over the controls");
    // The help the tutorial opens: its page buttons take the keys; Enter turns the page.
    Clip& help = *find("tutorial");
    ASSERT_EQ(help.currentFrame(), 2);
    std::vector<std::string> page = names();
    EXPECT_NE(std::find(page.begin(), page.end(), "weiter_btn"), page.end());
    EXPECT_NE(std::find(page.begin(), page.end(), "close_btn"), page.end());
    closeHelp();
    // Over the level the arrows steer until Escape opens the menu.
    Clip& menu = *find("home_btn");
    until([&] { return menu.currentFrame() == 1; }, 100, "the menu button");
    press("right");
    tick(3);
    EXPECT_EQ(focused(), "") << "the arrows walked";
    press("menu");
    until([&] { return menu.currentFrame() == 90; }, 120, "the menu to open");
    EXPECT_EQ(names(), (std::vector<std::string>{"menu_btn", "map_btn", "back_btn", "help_btn"}));
    press("down");
    EXPECT_EQ(focused(), "menu_btn");
    EXPECT_TRUE(find("keyfocus") == nullptr) << "the focus lies above the shell, on the stage";
    double y0 = chara().y();
    // The map button, pressed with Enter, leaves the level for the map.
    // One row along the top: the menu button, then the map, back and help buttons.
    press("right");
    EXPECT_EQ(focused(), "map_btn");
    // The focus shows: a glow over the button, above everything, taking no presses.
    Clip* glow = stage().root().child("keyfocus");
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->visible());
    EXPECT_FALSE(glow->takesInput());
    Rect g = glow->stageBounds(), b = find("home_btn/map_btn")->stageBounds();
    EXPECT_TRUE(g.x < b.x && g.y < b.y && g.x + g.w > b.x + b.w && g.y + g.h > b.y + b.h);
    press("right");
    EXPECT_EQ(focused(), "back_btn");
    press("left");
    ASSERT_EQ(focused(), "map_btn");
    EXPECT_EQ(chara().y(), y0) << "the arrows on the menu do not walk";
    pressKey("return");
    until([&] { return shellRestsOn(401); }, 600, "the map again");
}

}  // namespace

namespace {

class KeysFromTheMap : public KeysOnTheScreens {};

// With two levels won, the map's next button lies above the screen: an arrow with no button that
// way drags the map to its next snap point, and the next level's button takes the focus.
TEST_F(KeysFromTheMap, AnArrowWithNoButtonThatWayScrollsTheMap) {
    hands = Hands::Keys;
    seedScore(3);
    ASSERT_FALSE(HasFatalFailure());
    boot();
    playToMap();
    ASSERT_FALSE(HasFatalFailure());
    tick(60);
    Clip& layer = *find("map/maponly");
    auto has = [&](const char* name) {
        auto n = names();
        return std::find(n.begin(), n.end(), name) != n.end();
    };
    EXPECT_EQ(names(), std::vector<std::string>{"tutorial_btn"});
    press("use");
    for (int drags = 0; !has("map3_btn"); ++drags) {
        ASSERT_LT(drags, 5) << "the keys never brought the next level's button on the screen";
        double y0 = layer.y();
        // The way on lies up the map.
        press("up");
        until([&] { return layer.y() != y0 && !stage().pointerIsDown(); }, 60, "the drag");
        tick(60);
        press("use");
    }
    // A snap point at a time: the mountain pastures' rest, then the river woods'.
    EXPECT_EQ(layer.y(), 1030);
    EXPECT_EQ(focused(), "map3_btn");
}

// The keyboard alone from the story to the tutorial's success screen and back to the map.
TEST_F(KeysFromTheMap, TheTutorialChosenOnTheMapWonAndLeftByKeyboard) {
    hands = Hands::Keys;
    boot();
    until([&] { return shellRestsOn(121); }, 200, "the story");
    press("use");
    press("use");
    until([&] { return shellRestsOn(322); }, 400, "the main menu");
    press("use");
    press("use");
    until([&] { return shellRestsOn(401); }, 400, "the map");
    until([&] { return names() == std::vector<std::string>{"tutorial_btn"}; }, 100, "the map's level button");
    press("use");
    EXPECT_EQ(focused(), "tutorial_btn");
    pressKey("return");
    levelName = "tutorial";
    until([&] { return shell().clipRef("tutorial_mc") != nullptr; }, 600, "the flight into the tutorial");
    until([&] { return controlsFree(); }, 900, "the intro flight to hand over the controls");
    closeHelp();
    ASSERT_FALSE(HasFatalFailure());

    // The tutorial's way, every tap of it made with the use key.
    startALook();
    ASSERT_FALSE(HasFatalFailure());
    tick(70);
    press("use");
    until([&] { return at("fernrohr_controlverbot").currentLabel() == "aus"; }, 100, "the view to open out");
    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    pickUp("frucht");
    ASSERT_FALSE(HasFatalFailure());
    putDown("frucht");
    ASSERT_FALSE(HasFatalFailure());
    Clip& handOver = handOverButton();
    walkUntil(kRight, [&] { return handOver.currentLabel() == "erscheint"; }, 600, "the hand-over button");
    deliver();
    until([&] { return savedScore() == 2; }, 60, "the progress to be saved");

    // The success screen's map button, reached by the focus (the screen waits for the pigeon's
    // tips, which lag behind a quick player, to be read).
    Clip& screen = *find("success");
    until([&] { return screen.isPlaying(); }, 2000, "the success screen");
    until([&] {
        auto n = names();
        return std::find(n.begin(), n.end(), "map_btn2") != n.end();
    }, 600, "the success screen's map button");
    for (int i = 0; i < 6 && focused() != "map_btn2"; ++i) press("down");
    ASSERT_EQ(focused(), "map_btn2");
    pressKey("return");
    until([&] { return shellRestsOn(401); }, 600, "the map after the level");
    EXPECT_EQ(complaints(), std::vector<std::string>{});
}

}  // namespace

namespace {

// The info panel, its legal pages, its rating prompt and the help pages by keyboard, and the
// pad's stick on the shell's buttons.
class KeysOnThePanels : public KeysOnTheScreens {
protected:
    // The buttons the screen shows that the arrows do not reach from the first of them.
    std::vector<std::string> unreached() {
        std::vector<Clip*> all = buttons(), seen;
        if (all.empty()) return {};
        seen.push_back(all.front());
        for (std::size_t i = 0; i < seen.size(); ++i)
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
                if (Clip* n = KeyControls::neighbour(all, *seen[i], dx, dy))
                    if (std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(n);
        std::vector<std::string> out;
        for (Clip* c : all)
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) out.push_back(c->path());
        return out;
    }
    // A step: a button pressed through the focus, or "escape"; then the buttons the screen
    // settles on, in reading order, each of them reached by the arrows.
    struct Step {
        const char* press;
        const char* what;
        std::vector<std::string> buttons;
    };
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            if (std::string(s.press) == "escape") pressKey("escape");
            else pressButton(shown(s.press));
            ASSERT_FALSE(HasFatalFailure());
            for (int t = 0; names() != s.buttons; ++t) {
                if (t == 300) {
                    std::string seen;
                    for (const std::string& n : names()) seen += " " + n;
                    FAIL() << "the screen shows" << seen;
                }
                tick();
            }
            EXPECT_EQ(unreached(), std::vector<std::string>{});
        }
    }
    void toTheMainMenu() {
        boot();
        until([&] { return shellRestsOn(121); }, 200, "the story");
        pressButton(*find("story/tatsch"));
        until([&] { return shellRestsOn(322); }, 400, "the main menu");
        Clip& panel = *find("social");
        until([&] { return panel.currentFrame() == 60 && !panel.isPlaying(); }, 300, "the info panel's entrance");
    }
};

TEST_F(KeysOnThePanels, EveryButtonOfTheInfoPanelTakesTheFocusAndEscapeClosesTheInnermostPage) {
    hands = Hands::Keys;
    toTheMainMenu();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> menu = {"interact", "marke"};
    const std::vector<std::string> open = {"backbtn", "fb", "twitter_btn", "yes_btn", "no_btn", "twitter", "impressum_btn", "privacy_btn"};
    const std::vector<std::string> liked = {"backbtn", "fb", "twitter_btn", "appstorebtn", "twitter", "impressum_btn", "nothanks_btn", "privacy_btn"};
    const std::vector<std::string> privacy = {"x_btn", "back_btn", "next_btn"};
    run({
        {"marke", "the panel opened", open},
        {"yes_btn", "the prompt answered yes", liked},
        {"privacy_btn", "the privacy statement", privacy},
        {"next_btn", "its second page", privacy},
        {"escape", "the statement closed from its second page", liked},
        {"impressum_btn", "the imprint", {"x_btn"}},
        {"escape", "the imprint closed", liked},
        {"escape", "the panel closed", menu},
        {"marke", "the panel opened again, its prompt asking anew", open},
        {"no_btn", "the prompt answered no", {"backbtn", "fb", "twitter_btn", "support_btn", "twitter", "impressum_btn", "nothanks_btn2", "privacy_btn"}},
        {"nothanks_btn2", "no, thanks closes the panel", menu},
    });
    EXPECT_TRUE(pages->opened().empty()) << "no outside page was opened";
    // The links open their pages.
    run({{"marke", "the panel opened for the links", open}});
    for (const char* link : {"fb", "twitter", "twitter_btn"}) {
        SCOPED_TRACE(link);
        std::size_t before = pages->opened().size();
        pressButton(shown(link));
        EXPECT_EQ(pages->opened().size(), before + 1);
    }
}

TEST_F(KeysOnThePanels, TheHelpPagesButtonsTakeTheFocusPageByPage) {
    hands = Hands::Keys;
    levelName = "tutorial";
    boot();
    ASSERT_TRUE(game->startInLevel(levelName));
    until([&] { return shell().clipRef("tutorial_mc") != nullptr; }, 100, "the level to load");
    until([&] { return controlsFree(); }, 600, "the intro flight to hand over the controls");
    // The tutorial opens the help on arrival.
    Clip& help = *find("tutorial");
    until([&] { return help.currentFrame() == 2; }, 100, "the help's first page");
    // Its buttons show on every page (back does nothing on the first); the closed in-level
    // menu's button behind it takes no focus while it is open.
    const std::vector<std::string> later = {"close_btn", "back_btn", "weiter_btn"};
    until([&] { return names() == later; }, 100, "page 1's buttons");
    EXPECT_EQ(unreached(), std::vector<std::string>{});
    std::vector<Step> onward;
    for (int page = 2; page <= 6; ++page) onward.push_back({"weiter_btn", "a later page", later});
    run(onward);
    EXPECT_EQ(help.currentFrame(), 7);
    run({{"back_btn", "a page back", later}});
    EXPECT_EQ(help.currentFrame(), 6);
    pressButton(shown("weiter_btn"));
    pressButton(shown("weiter_btn"));
    until([&] { return help.currentFrame() < 2 || help.currentFrame() > 7; }, 60, "next on the last page to close the help");
    // Again from the in-level menu: its help button opens page 1, whose next turns it.
    Clip& menu = *find("home_btn");
    until([&] { return menu.currentFrame() == 1; }, 120, "the menu button");
    pressKey("escape");
    until([&] { return menu.currentFrame() == 90; }, 120, "the menu to open");
    pressButton(shown("help_btn"));
    until([&] { return help.currentFrame() == 2; }, 30, "the help from the menu");
    run({{"weiter_btn", "page 2 from the menu's help", later}});
    pressKey("escape");
    until([&] { return help.currentFrame() < 2 || help.currentFrame() > 7; }, 60, "Escape to close the help");
}

// The help is the only thing the keys reach while it is open: the first key shows the focus on
// its arrow, no arrow takes it to the level's menu behind it, and on the last page the arrow's
// new face, the tick, keeps it.
TEST_F(KeysOnThePanels, TheHelpKeepsTheFocusOnItsOwnButtonsFromItsArrowToItsTick) {
    hands = Hands::Keys;
    levelName = "tutorial";
    boot();
    ASSERT_TRUE(game->startInLevel(levelName));
    until([&] { return shell().clipRef("tutorial_mc") != nullptr; }, 100, "the level to load");
    until([&] { return controlsFree(); }, 600, "the intro flight to hand over the controls");
    Clip& help = *find("tutorial");
    until([&] { return help.currentFrame() == 2 && pointOn(*help.child("weiter_btn")); }, 100, "the help's first page");
    press("down");
    ASSERT_EQ(focused(), "weiter_btn") << "the first key does not show the focus on the help's arrow";
    auto onHelp = [&](const std::string& after) {
        Clip* f = focusClip();
        EXPECT_TRUE(f && help.contains(f)) << after << " took the focus to " << (f ? f->path() : "nothing");
    };
    for (const char* way : {"up", "left", "up", "left", "up", "down", "right", "down", "right"}) {
        press(way);
        onHelp(way);
    }
    for (int i = 0; i < 4 && focused() != "weiter_btn"; ++i) press(i % 2 ? "right" : "down");
    ASSERT_EQ(focused(), "weiter_btn");
    for (int page = 2; page < 7; ++page) {
        pressKey("return");
        tick(2);
        onHelp("Enter on page " + std::to_string(page - 1));
    }
    ASSERT_EQ(help.currentFrame(), 7);
    EXPECT_EQ(focused(), "weiter_btn") << "the tick of the last page does not keep the focus";
    Clip* ring = stage().root().child("keyfocus");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->visible()) << "the focus vanished on the last page";
    pressKey("return");
    until([&] { return help.currentFrame() < 2 || help.currentFrame() > 7; }, 60, "the tick to close the help");
}

// On the title the focus rings its "Tap to start" button, not the whole screen it takes taps on.
TEST_F(KeysOnThePanels, TheTitlesFocusRingsItsStartButton) {
    hands = Hands::Keys;
    boot();
    until([&] { return shellRestsOn(121); }, 200, "the story");
    GameFixture::tap(*find("story/tatsch"));
    until([&] { return shellRestsOn(322); }, 400, "the main menu");
    press("down");
    ASSERT_EQ(focused(), "interact");
    Clip* ring = stage().root().child("keyfocus");
    ASSERT_TRUE(ring && ring->visible());
    const Rect r = ring->stageBounds();
    EXPECT_LT(r.w * r.h, 1280 * 720 / 4) << "the focus covers most of the screen";
    // The start button's face: the ring lies round it, and nothing of the ring over its middle.
    const Rect button = find("interact/fokus")->stageBounds();
    EXPECT_TRUE(r.x < button.x && r.y < button.y && r.x + r.w > button.x + button.w && r.y + r.h > button.y + button.h);
    OffscreenFrame frame(raster);
    frame.draw(stage().root());
    ring->setVisible(false);
    OffscreenFrame bare(raster);
    bare.draw(stage().root());
    const int mx = int(button.x + button.w / 2), my = int(button.y + button.h / 2);
    EXPECT_EQ(frame.pixel(mx, my), bare.pixel(mx, my)) << "the focus tints the button's face";
    EXPECT_EQ(frame.pixel(640, 360), bare.pixel(640, 360)) << "the focus tints the screen";
}

TEST_F(KeysOnThePanels, ThePadsStickMovesTheFocusOncePerPushPastItsDeadZone) {
    hands = Hands::Pad;
    enterLevel("tutorial");
    Clip& menu = *find("home_btn");
    until([&] { return menu.currentFrame() == 1; }, 120, "the menu button");
    button(true, "menu");
    tick();
    button(false, "menu");
    until([&] { return menu.currentFrame() == 90; }, 120, "the menu to open");
    ASSERT_EQ(names(), (std::vector<std::string>{"menu_btn", "map_btn", "back_btn", "help_btn"}));
    press("use");
    ASSERT_EQ(focused(), "menu_btn");
    const double x0 = chara().x(), y0 = chara().y();
    const struct {
        double x, y;
        const char* focus;
    } pushes[] = {
        {0.3, 0, "menu_btn"},      // inside the dead zone
        {0.8, 0, "map_btn"},       // a push right
        {1.0, 0.1, "map_btn"},     // pushed on, the same push
        {0, 0, "map_btn"},         // back to the middle
        {0.7, -0.5, "back_btn"},   // leaning more right than up
        {0.2, -0.1, "back_btn"},
        {-0.9, 0.2, "map_btn"},    // straight over to the left
        {-0.95, -0.1, "map_btn"},  // still the same push
        {0, -0.2, "map_btn"},
        {-0.9, 0, "menu_btn"},     // and left again
    };
    for (const auto& p : pushes) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        padStick(p.x, p.y);
        tick(3);
        EXPECT_EQ(focused(), p.focus);
    }
    padStick(0, 0);
    tick(3);
    EXPECT_EQ(chara().x(), x0) << "the stick on the menu does not walk";
    EXPECT_EQ(chara().y(), y0);
}

}  // namespace

namespace {

// The last level's closing pages wait for a tap anywhere: the use and jump buttons of either
// hands give it, one page a press.
class KeysOnTheClosingPages : public KeysFixture {};

TEST_F(KeysOnTheClosingPages, EachPressOfTheUseOrJumpButtonTurnsOnePage) {
    hands = Hands::Keys;
    enterWithScore("map5", 5);
    map5Route();
    ASSERT_FALSE(HasFatalFailure());
    deliver();
    Clip& outro = at("outro");
    until([&] { return outro.currentFrame() == 259 && !outro.isPlaying(); }, 400, "the closing pages");
    Clip& text = *outro.child("schrift");
    Clip& cloud = *outro.child("blase");
    auto pageShows = [&] { return cloud.currentFrame() == 48 && text.visible(); };
    const struct {
        Hands hands;
        const char* control;
    } presses[] = {{Hands::Keys, "use"}, {Hands::Keys, "jump"}, {Hands::Pad, "use"}, {Hands::Pad, "jump"}};
    int page = 1;
    for (const auto& p : presses) {
        SCOPED_TRACE(p.control + std::string(p.hands == Hands::Pad ? " on the pad" : " on the keyboard"));
        until(pageShows, 200, "a closing page");
        ASSERT_EQ(text.currentFrame(), page);
        hands = p.hands;
        press(p.control);
        until(pageShows, 200, "the next page");
        EXPECT_EQ(text.currentFrame(), ++page);
    }
    // Enter too; and a key held down is one press, not a page a tick.
    hands = Hands::Keys;
    pressKey("return");
    until([&] { return pageShows() && text.currentFrame() == page + 1; }, 200, "the page after Enter");
    ++page;
    button(true, "use");
    tick(150);
    button(false, "use");
    tick();
    EXPECT_EQ(text.currentFrame(), page + 1);
    EXPECT_FALSE(stage().pointerIsDown());
}

}  // namespace

namespace {

// After a fall or a capture the level waits on its card's button: the use key presses it, with
// the controls locked meanwhile.
class KeysAfterAMishap : public KeysFixture, public ::testing::WithParamInterface<int> {};

TEST_P(KeysAfterAMishap, TheUseKeyPressesTheCardsButtonAndTheWalkGoesOn) {
    hands = GetParam() % 2 == 0 ? Hands::Keys : Hands::Pad;
    if (GetParam() < 2) {
        enterLevel("tutorial");
        walkUntil(kRight, [&] { return fell(); }, 600, "the chasm");
        ASSERT_FALSE(HasFatalFailure());
        carryOnAfterFall();
    } else {
        enterWithScore("map5", 5);
        walkUntil(kRight, [&] { return caught(); }, 2000, "the first wolf's sight");
        ASSERT_FALSE(HasFatalFailure());
        until([&] { return !capture().isPlaying() && capture().currentFrame() > 1; }, 300, "the continue button");
        tap(at("btn_weiter"));
        until([&] { return controlsFree(); }, 200, "the controls to come back");
    }
    ASSERT_FALSE(HasFatalFailure());
    double x0 = x();
    walk(kRight, 10);
    EXPECT_GT(x(), x0);
}

INSTANTIATE_TEST_SUITE_P(FallAndCapture, KeysAfterAMishap, ::testing::Values(0, 1, 2, 3), [](const auto& p) {
    return std::string(p.param < 2 ? "Fall" : "Capture") + (p.param % 2 == 0 ? "ByKeyboard" : "ByGamepad");
});

}  // namespace
