// Handing over the letter: the zone's button, the tap, the delivery clip's progress and letter
// state, the recipient and its bubble, the level's success clip and the shell's success screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "goals_fixture.h"

using namespace wm;

namespace {

// The forms a level can be built of: its root, delivery clip, letter bubble and recipient.
struct Forms {
    // Tests fill these fields by position, as in {"level_map5", "ausliefern_animation_133",
    // "brief_want_blase_93", "briefkasten_92"}. The four strings share one type, so a changed
    // order would still compile and put the classes on the wrong symbols.
    std::string root = "level_tutorial";
    std::string handover = "ausliefern_animation_95";
    std::string bubble = "brief_want_blase_55";
    std::string recipient = "briefkasten_92";
    // Also a delivery clip playing on the level root from the start, out of the figure's reach.
    bool looseHandover = false;
};

// The character stands at (200, 540); the recipient at (1000, 500) with its zone covering x
// 850..1150, y 480..600 and the zone's button at (1000, 440) when it shows.
std::string levelSymbols(const Forms& f) {
    // Frame ranges decide what exists when. The delivery clip is placed on frame 2 of `stand`, the
    // button on frame 1 of the zone, and the level's children on frames 1 to 4, so they are gone
    // on frame 5. The button has art on its frame 2 alone, which leaves nothing to hit while it is
    // hidden. Its height adds up through its parents: 500 + 40 - 100 = 440.
    std::string s = R"(
    "level": { "class": "$ROOT", "frames": 5, "children": [
      { "name": "appcam", "symbol": "appcam", "frames": [1, 4] },
      { "name": "controlverbot", "symbol": "controlverbot", "frames": [1, 4] },
      { "name": "joysticklook", "symbol": "knopf", "x": 150, "y": 600, "frames": [1, 4] },
      { "name": "success", "symbol": "level_success", "frames": [1, 4] },
      { "name": "tutorial", "symbol": "tips", "frames": [1, 4] },
      { "name": "outro", "symbol": "outro", "frames": [1, 4] }$LOOSE ] },
    "level_success": { "class": "success__189", "frames": 20 },
    "tips": { "class": "ruht", "frames": 13 },
    "outro": { "class": "ruht", "frames": 10 },
    "appcam": { "input": false, "children": [ { "name": "app", "symbol": "world" } ] },
    "world": { "input": false, "children": [
      { "name": "schatten", "symbol": "schatten", "x": 200, "y": 540 },
      { "name": "abstopper", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "staub", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "chara", "symbol": "chara", "x": 200, "y": 540 },
      { "name": "kamera", "symbol": "mark" },
      { "name": "kameraziel", "symbol": "mark" },
      { "name": "empfanger", "symbol": "recipient", "x": 1000, "y": 500 } ] },
    "chara": { "class": "ruht", "frames": 2, "labels": { "standby": 2 }, "input": false,
      "children": [ { "name": "figur", "symbol": "figur", "frames": [1, 1] } ] },
    "figur": { "input": false, "children": [ { "name": "stand", "symbol": "stand" } ] },
    "stand": { "class": "ruht", "frames": 2, "labels": { "stand": 1, "ausliefern": 2 }, "input": false,
      "children": [ { "name": "ausliefern", "symbol": "handover", "frames": [2, 2] } ] },
    "handover": { "class": "$HANDOVER", "frames": 300, "labels": { "restart": 250 } },
    "recipient": { "class": "$RECIPIENT", "frames": 10, "input": false, "children": [
      { "name": "chara", "symbol": "recipient_figure" },
      { "name": "brief_blase", "symbol": "bubble", "y": -230 },
      { "name": "brief_interaktion", "symbol": "zone", "y": 40 } ] },
    "recipient_figure": { "frames": 20, "labels": { "plop": 20 }, "input": false },
    "bubble": { "class": "$BUBBLE", "frames": 190, "input": false,
      "labels": { "ausgeliefert": 122, "plop": 188, "standby": 190 } },
    "zone": { "class": "briefkasten_interaktion_96", "frames": 2, "labels": { "standby": 2 },
      "art": [ { "rect": "#00000000", "box": [-150, -60, 300, 120] } ],
      "children": [ { "name": "interaktion", "symbol": "button", "y": -100, "frames": [1, 1] } ] },
    "button": { "class": "ruht", "frames": 2, "labels": { "verschwindet": 1, "erscheint": 2 },
      "art": [ { "rect": "#f0c040", "box": [-40, -40, 80, 80], "frames": [2, 2] } ] }
    )";
    // Replaces until the key no longer occurs, so a value must not contain its own key or the loop
    // would not end.
    auto replace = [&s](const std::string& key, const std::string& value) {
        for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    };
    replace("$ROOT", f.root);
    replace("$HANDOVER", f.handover);
    replace("$BUBBLE", f.bubble);
    replace("$RECIPIENT", f.recipient);
    // The extra child brings its own leading comma, because it follows the last entry of the
    // level's list. With an empty string the list stays valid JSON.
    replace("$LOOSE", f.looseHandover ? R"(, { "name": "loose", "symbol": "handover", "frames": [1, 4] })" : "");
    return s;
}

// The accessors look their clip up by path at each call instead of keeping a reference, as clips
// come and go with their parents' frames and several tests load a level more than once.
class DeliveryTest : public goaltest::GoalsTest {
protected:
    void loadLevel(const Forms& f = {}, bool shellScreens = false) { load(levelSymbols(f), shellScreens); }

    Clip& zone() { return at("appcam/app/empfanger/brief_interaktion"); }
    Clip& button() { return at("appcam/app/empfanger/brief_interaktion/interaktion"); }
    Clip& bubble() { return at("appcam/app/empfanger/brief_blase"); }
    Clip& stand() { return at("appcam/app/chara/figur/stand"); }
    // A pointer, unlike its neighbours, because absence is a normal result: the clip exists only
    // while `stand` is on its `ausliefern` frame.
    Clip* handover() { return stand().child("ausliefern"); }
    bool locked() { return at("controlverbot").currentLabel() == "an"; }
    static bool resting(const Clip& c) { return c.currentFrame() == 1 && !c.isPlaying(); }
    // The key is looked for first, so that before the first save the answer is false and not an
    // exception from `at`.
    bool saved(int score) { return stores.disk.count("savedScore") && stores.disk.at("savedScore") == score; }

    // Into the zone with free hands, and the tap on the button that shows there.
    void deliver() {
        // The zone needs a tick with the shadow inside before its button shows and can be hit. A
        // failed assertion here leaves this helper but not the calling test, which then carries on
        // without a delivery.
        moveShadow(1000, 540);
        tick();
        ASSERT_EQ(button().currentLabel(), "erscheint");
        tapOn(button());
    }
};

// Follows the whole chain in order: saved score, letter state, the recipient's bubble, the level's
// success clip, the shell's screen. The tick limits are upper bounds with some slack; the exact
// moments are pinned by the frame numbers checked after each wait.
TEST_F(DeliveryTest, HandOverSavesProgressThenOpensTheShellsSuccessScreen) {
    loadLevel();
    Clip& levelSuccess = at("success");
    Clip& screen = *shell->child("success");
    deliver();
    EXPECT_TRUE(locked());
    EXPECT_EQ(stand().currentLabel(), "ausliefern");
    EXPECT_FALSE(stand().isPlaying());
    ASSERT_NE(handover(), nullptr);

    // The progress is saved first, long before anything of the success shows.
    ASSERT_TRUE(tickUntil([&] { return saved(2); }, 10));
    EXPECT_EQ(shell->num("currentScore"), 2);
    EXPECT_FALSE(screen.isPlaying());
    EXPECT_EQ(word("brief"), "nicht_ausgeliefert");

    // Frame 44: the last tip, then the letter.
    ASSERT_TRUE(tickUntil([&] { return word("brief") == "ausgeliefert"; }, 50));
    // The wait ends on the first tick that finds the letter delivered, so frame 44 here also shows
    // that it had not changed on an earlier tick.
    EXPECT_EQ(handover()->currentFrame(), 44);
    EXPECT_EQ(at("tutorial").currentFrame(), 13);
    EXPECT_FALSE(at("tutorial").isPlaying());

    // The recipient notices within ten ticks; the bubble's thanks open the level's success clip.
    ASSERT_TRUE(tickUntil([&] { return bubble().currentFrame() >= 122; }, 10));
    // For this bubble form, the frame the thanks start on, 122, is also the one that opens the
    // success clip, so it must be running as soon as the bubble is seen there.
    EXPECT_TRUE(levelSuccess.isPlaying());
    ASSERT_TRUE(tickUntil([&] { return screen.isPlaying(); }, 5));
    EXPECT_EQ(levelSuccess.currentFrame(), 4);

    // The bubble rests once it has thanked; the success clip comes round to rest on frame 1;
    // the controls stay locked; the delivery clip keeps looping its tail.
    tick(300);
    EXPECT_EQ(bubble().currentFrame(), 186);
    EXPECT_FALSE(bubble().isPlaying());
    EXPECT_EQ(levelSuccess.currentFrame(), 1);
    EXPECT_FALSE(levelSuccess.isPlaying());
    EXPECT_TRUE(locked());
    ASSERT_NE(handover(), nullptr);
    // The delivery clip was on frame 44 or later before the 300 ticks, and 44 + 300 is well past
    // 278, so it is in its tail by now. The tail runs from 250 to 277, which is 28 frames, and 60
    // ticks cover it twice.
    for (int i = 0; i < 60; ++i) {
        tick();
        ASSERT_GE(handover()->currentFrame(), 250);
        ASSERT_LE(handover()->currentFrame(), 278);
    }
}

TEST_F(DeliveryTest, ShellsSuccessScreenFadesTheMenuAndWaitsForItsMapButton) {
    loadLevel({}, true);
    Clip& menu = *shell->child("home_btn");
    Clip& screen = *shell->child("success");
    ASSERT_TRUE(resting(menu));
    deliver();
    // The limit adds up from the steps before: 44 frames to the letter, up to ten ticks for the
    // recipient to notice, then a few frames each for the level's success clip and this screen.
    ASSERT_TRUE(tickUntil([&] { return screen.currentFrame() == 4; }, 80));
    EXPECT_TRUE(saved(2));
    EXPECT_EQ(menu.currentLabel(), "ausblenden");
    EXPECT_TRUE(menu.isPlaying());
    ASSERT_TRUE(runTo(screen, 198));
    EXPECT_FALSE(screen.isPlaying());
    EXPECT_EQ(menu.currentFrame(), 144);
    EXPECT_FALSE(menu.isPlaying());
    // Searches the whole record of sound calls, so it shows that the sounds were stopped at some
    // point but not when.
    EXPECT_NE(std::find(sound.calls().begin(), sound.calls().end(), "stopAll"), sound.calls().end());
}

TEST_F(DeliveryTest, LastLevelsHandOverStartsTheOutro) {
    loadLevel({"level_map5", "ausliefern_animation_133", "brief_want_blase_93", "briefkasten_92"});
    deliver();
    EXPECT_FALSE(at("outro").isPlaying());
    // One tick does it all: the delivery clip starts the outro and the shell's `levelup`, and
    // `stand` goes back to its first frame, which removes the delivery clip.
    tick();
    EXPECT_TRUE(shell->child("levelup")->isPlaying());
    EXPECT_TRUE(at("outro").isPlaying());
    // The figure goes back to standing; in this layout the delivery clip goes with that frame,
    // so the letter stays where it was while the outro takes over.
    EXPECT_EQ(stand().currentLabel(), "stand");
    EXPECT_FALSE(stand().isPlaying());
    EXPECT_EQ(handover(), nullptr);
    // Longer than the 44 frames the delivery clip would need to change the letter, so the
    // unchanged word below is a real result and not just an early look. The score is saved all the
    // same, although the clip is gone.
    tick(80);
    EXPECT_TRUE(saved(2));
    EXPECT_EQ(word("brief"), "nicht_ausgeliefert");
    EXPECT_NE(at("tutorial").currentFrame(), 13);
}

TEST_F(DeliveryTest, DeliveryClipFormsDifferOnlyWhereTheyShould) {
    struct Case {
        const char* form;
        bool playsOutro;
        bool showsLastTip;
    };
    const Case cases[] = {{"ausliefern_animation_133", true, false}, {"ausliefern_animation_95", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Both forms run in the same level, so a difference can come only from the form. The loose
        // copy sits on the level root, where the figure going back to `stand` cannot remove it,
        // and its timeline can be followed to the end.
        Forms f;
        f.root = "level_map5";
        f.handover = c.form;
        f.looseHandover = true;
        loadLevel(f);
        Clip& loose = at("loose");
        tick();
        EXPECT_EQ(loose.currentFrame(), 2);
        EXPECT_TRUE(shell->child("levelup")->isPlaying());
        EXPECT_EQ(at("outro").isPlaying(), c.playsOutro);
        ASSERT_TRUE(runTo(loose, 43));
        EXPECT_EQ(word("brief"), "nicht_ausgeliefert");
        tick();
        EXPECT_EQ(word("brief"), "ausgeliefert");
        EXPECT_EQ(at("tutorial").currentFrame() == 13, c.showsLastTip);
        // Frame 278 sends it back to its tail at once.
        ASSERT_TRUE(runTo(loose, 277));
        // This tick enters frame 278, whose jump is carried out within the same tick, so the frame
        // seen next is already 250.
        tick();
        EXPECT_EQ(loose.currentFrame(), 250);
        EXPECT_TRUE(loose.isPlaying());
    }
}

TEST_F(DeliveryTest, ButtonShowsOnlyToFreeHandsBeforeDelivery) {
    struct Step {
        const char* what;
        bool inside;
        const char* carried;
        const char* letter;
        const char* button;
    };
    // The steps build on one another and their order matters. Carrying something inside the zone
    // before delivery gives both results: on walking in, the button stays hidden, but once it
    // shows, picking wood up does not hide it. Leaving the zone or delivering the letter does.
    const Step steps[] = {
        {"far from the zone", false, "nichts", "nicht_ausgeliefert", "verschwindet"},
        {"walks in carrying fruit", true, "apfel", "nicht_ausgeliefert", "verschwindet"},
        {"puts it down inside", true, "nichts", "nicht_ausgeliefert", "erscheint"},
        {"picks wood up inside", true, "holz", "nicht_ausgeliefert", "erscheint"},
        {"walks out carrying", false, "holz", "nicht_ausgeliefert", "verschwindet"},
        {"back in, hands free", true, "nichts", "nicht_ausgeliefert", "erscheint"},
        {"letter delivered", true, "nichts", "ausgeliefert", "verschwindet"},
    };
    loadLevel();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        moveShadow(s.inside ? 1000 : 600, 540);
        level->set("charatraegt", s.carried);
        level->set("brief", s.letter);
        tick();
        EXPECT_EQ(button().currentLabel(), s.button);
    }
}

TEST_F(DeliveryTest, CarryingSomethingThereIsNothingToTap) {
    loadLevel();
    moveShadow(1000, 540);
    level->set("charatraegt", "apfel");
    tick();
    // Presses the button's place directly, as the button is hidden and has no art there. The 60
    // ticks that follow exceed both the time to the save and the 44 frames to the letter, so a
    // delivery started by mistake would show.
    stage->pointerDown(1000, 440);
    stage->pointerUp(1000, 440);
    tick(60);
    EXPECT_FALSE(locked());
    EXPECT_EQ(stand().currentLabel(), "stand");
    EXPECT_FALSE(shell->child("levelup")->isPlaying());
    EXPECT_FALSE(saved(2));
}

TEST_F(DeliveryTest, PressOnTheZoneGoesNoFurther) {
    loadLevel();
    moveShadow(1000, 540);
    tick();
    std::vector<std::string> reached;
    for (const char* path : {"appcam/app/empfanger", "appcam/app", "appcam"}) {
        std::string name = path;
        // `name` is captured by value because it ends with the loop pass, while `reached` is
        // shared by the handlers and outlives them.
        at(path).addPointerHandler(PointerType::Press, "probe", [&reached, name](PointerEvent&) { reached.push_back(name); });
    }
    level->addPointerHandler(PointerType::Press, "probe", [&reached](PointerEvent&) { reached.push_back("level"); });
    // The two points hit different art. The button covers y 400 to 480, so (1000, 440) lies above
    // the zone's own box, which starts at 480; (900, 560) is in that box but left of the button,
    // which starts at x 960.
    const Point presses[] = {{1000, 440} /* the button */, {900, 560} /* the zone beside it */};
    for (const Point& p : presses) {
        stage->pointerDown(p.x, p.y);
        stage->pointerUp(p.x, p.y);
    }
    // The message is built only on failure, when there is a first element to read.
    EXPECT_TRUE(reached.empty()) << reached.front();
}

TEST_F(DeliveryTest, RecipientRestsItsBubbleWhenTheCharacterIsFarAway) {
    // The recipient is at (1000, 500) and the box's half-size is 1000; its edge counts as away.
    struct Case {
        const char* what;
        double x, y;
        bool telescope;
        bool animates;
    };
    const Case cases[] = {
        {"beside it", 1000, 540, false, true},
        {"on the left edge", 0, 500, false, false},
        {"just inside the left edge", 1, 500, false, true},
        {"on the right edge", 2000, 500, false, false},
        {"just inside the right edge", 1999, 500, false, true},
        {"on the lower edge", 1000, 1500, false, false},
        {"on the upper edge", 1000, -500, false, false},
        {"just inside the upper edge", 1000, -499, false, true},
        {"far away", 5000, 3000, false, false},
        {"far away, seen through the telescope", 5000, 3000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Uses the recipient form that also rests its figure, so that figure and bubble can be
        // checked alike.
        loadLevel({"level_map4", "ausliefern_animation_95", "brief_want_blase_143", "briefkasten_142"});
        Clip& figure = at("appcam/app/empfanger/chara");
        // Start from the opposite state, so that the case has something to change.
        moveShadow(c.animates ? 5000 : 1000, c.animates ? 3000 : 540);
        // Ten ticks take the recipient once through its ten frames, so its distance check comes
        // round whatever frame it was on.
        tick(10);
        ASSERT_EQ(bubble().isPlaying(), !c.animates);
        moveShadow(c.x, c.y);
        // In the telescope case the shadow starts at (5000, 3000) and stays there, so this word
        // alone must set the two parts going again.
        level->set("durchfernrohrkucken", c.telescope ? "ja" : "nein");
        tick(10);
        for (Clip* part : {&bubble(), &figure}) {
            SCOPED_TRACE(part->name());
            EXPECT_EQ(part->isPlaying(), c.animates);
            if (!c.animates) {
                EXPECT_EQ(part->currentLabel(), "plop");
            }
        }
    }
}

TEST_F(DeliveryTest, BubbleKeepsAskingUntilTheLetterComes) {
    loadLevel();
    moveShadow(1000, 540);
    // 400 ticks are more than three times the 121 frames before the thanks, so the bubble has to
    // turn back repeatedly. Still playing at the end, it has not merely stopped early.
    for (int i = 0; i < 400; ++i) {
        tick();
        ASSERT_LE(bubble().currentFrame(), 121) << "tick " << i;
    }
    EXPECT_TRUE(bubble().isPlaying());
}

TEST_F(DeliveryTest, EachBubbleFormOpensTheLevelSuccessAtItsOwnFrame) {
    struct Case {
        const char* bubble;
        int successFrame;   // 0: never
    };
    const Case cases[] = {{"brief_want_blase_55", 122}, {"brief_want_blase_143", 123}, {"brief_want_blase_93", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bubble);
        loadLevel({"level_tutorial", "ausliefern_animation_95", c.bubble, "briefkasten_92"});
        Clip& levelSuccess = at("success");
        moveShadow(1000, 540);
        // The letter is set by hand, without a handover, so the bubble is what opens the success
        // clip here.
        level->set("brief", "ausgeliefert");
        // Stays 0 if the success clip does not start within 200 ticks, which matches the 0 in the
        // table for the form that opens none.
        int openedAt = 0;
        for (int i = 0; i < 200 && !openedAt; ++i) {
            tick();
            if (levelSuccess.isPlaying()) openedAt = bubble().currentFrame();
        }
        EXPECT_EQ(openedAt, c.successFrame);
        tick(100);
        EXPECT_EQ(bubble().currentFrame(), 186);
        EXPECT_FALSE(bubble().isPlaying());
    }
}

TEST_F(DeliveryTest, ProgressIsSavedEvenWhenTheLevelIsLeftDuringTheHandOver) {
    loadLevel();
    deliver();
    // This tick is needed: it brings the delivery clip to the frame where the shell's `levelup` is
    // running. That clip lives outside the level, while the delivery clip goes when the level
    // reaches frame 5.
    tick();
    level->play();   // the shell leaves the level
    tick(10);
    EXPECT_EQ(level->currentFrame(), 5);
    EXPECT_TRUE(saved(2));
}

TEST_F(DeliveryTest, StandbyDisarmsTheZoneAndParksTheRecipient) {
    loadLevel();
    moveShadow(1000, 540);
    tick();
    ASSERT_EQ(button().currentLabel(), "erscheint");
    level->play();
    // The level moves on by just two ticks in this test, so the recipient, placed up to frame 4,
    // is still there to be looked at.
    tick();
    EXPECT_EQ(zone().currentFrame(), 2);
    EXPECT_EQ(zone().child("interaktion"), nullptr);
    EXPECT_EQ(bubble().currentLabel(), "standby");
    EXPECT_FALSE(bubble().isPlaying());
    stage->pointerDown(1000, 440);
    stage->pointerUp(1000, 440);
    tick();
    Clip& recipient = at("appcam/app/empfanger");
    EXPECT_FALSE(recipient.isPlaying());
    // The recipient rests on an odd frame, and of two frames in a row one is odd, also when frame
    // 10 wraps to 1. Two ticks after leaving are therefore enough, and which odd frame it is
    // depends on where it was.
    EXPECT_EQ(recipient.currentFrame() % 2, 1);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(shell->child("levelup")->isPlaying());
}

TEST_F(DeliveryTest, OneShotParksItsHolderOnFrame3) {
    load(R"(
      "level": { "class": "level_tutorial", "frames": 5, "children": [
        { "name": "holder", "symbol": "holder" } ] },
      "holder": { "frames": 6, "children": [ { "name": "shot", "symbol": "shot" } ] },
      "shot": { "class": "new_ausliefern_198", "frames": 90 })");
    Clip& holder = at("holder");
    Clip& shot = at("holder/shot");
    ASSERT_TRUE(runTo(shot, 83));
    EXPECT_TRUE(holder.isPlaying());
    tick();
    // Frame 3 is no coincidence. Both clips start together, so with the shot on frame 84 a holder
    // still looping its six frames would be on frame 6, as 83 ticks leave a remainder of 5.
    EXPECT_EQ(holder.currentFrame(), 3);
    EXPECT_FALSE(holder.isPlaying());
}

// Faults of the content that the needs cannot state are logged while the clip is set up, where
// the content checker finds them.
TEST_F(DeliveryTest, ContentFaultsAreLoggedAtSetUp) {
    struct Case {
        const char* what;
        const char* symbol;
        const char* complaint;   // empty: none
    };
    // The label rules follow from the frames the classes act on. `restart` must come before the
    // loop frame 278. `ausgeliefert` must lie after the asking loop, which ends at 121, and no
    // later than the frame that opens the success clip: 124 would skip the 123 of
    // `brief_want_blase_143`. The zone's `standby` must be frame 2. The symbol is called
    // `handover` in each case just because the movie below names that as its root.
    const Case cases[] = {
        {"delivery tail label in place", R"("handover": { "class": "ausliefern_animation_95", "frames": 300, "labels": { "restart": 250 } })", ""},
        {"delivery tail label after the loop frame", R"("handover": { "class": "ausliefern_animation_95", "frames": 300, "labels": { "restart": 290 } })", "label `restart`"},
        {"thanks label inside the asking loop", R"("handover": { "class": "brief_want_blase_55", "frames": 190, "labels": { "ausgeliefert": 100, "plop": 188, "standby": 190 } })", "label `ausgeliefert`"},
        {"thanks label after the success frame", R"("handover": { "class": "brief_want_blase_143", "frames": 190, "labels": { "ausgeliefert": 124, "plop": 188, "standby": 190 } })", "label `ausgeliefert`"},
        {"zone parked on another frame", R"("handover": { "class": "briefkasten_interaktion_96", "frames": 3, "labels": { "standby": 3 } })", "label `standby`"},
        {"recipient figure without its rest", R"("handover": { "class": "briefkasten_142", "frames": 10, "children": [ { "name": "chara", "symbol": "mark" } ] })", "needs the label `plop`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadResult r = parseMovie(std::string(R"({ "root": "handover", "symbols": { "mark": {}, )") + c.symbol + "} }",
                                  "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        Services services;
        services.log = &log;
        Stage probe(registry, services, 30);
        // Cleared right before the clip is created, and no tick is run afterwards, so the lines
        // read below come from the set-up alone.
        log.clear();
        ClipPtr clip = probe.instantiate(*r.movie->root(), "probe");
        std::string lines;
        for (const auto& l : log.lines()) lines += l + "\n";
        // An empty complaint means that the log must stay empty, not merely lack a certain text.
        if (*c.complaint) EXPECT_NE(lines.find(c.complaint), std::string::npos) << lines;
        else EXPECT_TRUE(lines.empty()) << lines;
    }
}

// Each shipped level hands the letter to its own forms of the recipient and the letter bubble:
// map4's recipient has a figure of its own and its bubble opens the success clip a frame later;
// map5's bubble opens none, as the closing sequence follows there.
TEST(DeliveryContent, EachLevelUsesItsRecipientAndBubbleForms) {
    struct Case {
        const char* level;
        const char* recipient;
        const char* bubble;
    };
    const Case cases[] = {
        {"tutorial", "briefkasten_92", "brief_want_blase_55"},
        {"mountains1", "briefkasten_92", "brief_want_blase_55"},
        {"map3", "briefkasten_92", "brief_want_blase_55"},
        {"map4", "briefkasten_142", "brief_want_blase_143"},
        {"map5", "briefkasten_92", "brief_want_blase_93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        LoadResult r = loadMovie(WM_SOURCE_DIR "/content", c.level);
        ASSERT_TRUE(r.movie) << r.error;
        // Reads the class names straight from the loaded symbols and needs no stage. The symbols
        // have the same two names in each level; the class behind them is what differs.
        const Symbol* recipient = r.movie->symbol("empfanger");
        const Symbol* bubble = r.movie->symbol("brief_blase");
        ASSERT_TRUE(recipient && bubble);
        EXPECT_EQ(recipient->className, c.recipient);
        EXPECT_EQ(bubble->className, c.bubble);
    }
}

}  // namespace
