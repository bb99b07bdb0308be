// Carrying in the shipped levels, through the on-screen controls and taps on the objects: what
// offers itself to be taken, how a carried object follows and where it is put down, one object
// at a time, jumping, winding up and striking with an object in the hands, and what becomes of
// an object when the character falls or is caught with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

// The tests act through the helpers of LevelRoutes and read the outcome from the clips. A carried
// object exists twice: as the lying object in its wrapper in the level, and as the picture in the
// figure's hands that held() returns.
class Carrying : public LevelRoutes {
protected:
    // Runs after each test, so a complaint fails a test whose own checks passed. Comparing with an
    // empty list, not just asking whether it is empty, prints the complaints themselves.
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }

    Clip& figure() { return *chara().child("figur"); }
    // Null while the figure has no such child, as before the carrying figure appears. It is looked
    // up on each call, so the result follows the figure when its children change.
    Clip* held() { return figure().child("objekt"); }
    Clip& button(const std::string& name) { return at("appcam/app/" + name + "/objekt/interaktion"); }
};

TEST_F(Carrying, AnObjectOffersItselfOnlyToACharacterStandingBesideIt) {
    enterLevel("tutorial");
    Clip& wood = wrapper("holz");
    // Starts 200 to the left of the wood, out of reach but on its row, so that walking right is
    // all it takes to come into reach.
    walkAlong(true, wood.x() - 200);
    walkAlong(false, wood.y());
    EXPECT_EQ(button("holz").currentLabel(), "verschwindet") << "out of reach";
    EXPECT_FALSE(touchArea("holz").visible());

    pressStick(kRight);
    // Two things appear in turn: the button as soon as the wood is in reach, the touch area only
    // once the character stands still. Releasing the stick is what separates the two checks.
    until([&] { return button("holz").currentLabel() == "erscheint"; }, 100, "walking into reach");
    EXPECT_FALSE(touchArea("holz").visible()) << "no touch area while walking";
    releaseStick(kRight);
    tick(2);
    EXPECT_TRUE(touchArea("holz").visible()) << "standing still in reach";
    EXPECT_EQ(state("charatraegt"), "nichts");
}

TEST_F(Carrying, PickingUpPutsTheObjectInTheHandsAfterTheBend) {
    enterLevel("tutorial");
    Clip& wood = wrapper("holz");
    walkAlong(true, wood.x() - 60);
    walkAlong(false, wood.y());
    Clip& touch = touchArea("holz");
    until([&] { return touch.visible(); }, 30, "the wood in reach");
    tap(touch);
    until([&] { return state("charazustand") == "tragen"; }, 5, "the pick-up");
    EXPECT_EQ(state("charatraegt"), "holz");
    EXPECT_EQ(state("objektaufnahmeanimation"), "ja");
    EXPECT_TRUE(log.contains("charakter trägt holz"));

    // The hands stay empty while the body bends, then the wood shows in them.
    until([&] { return held() != nullptr; }, 3, "the carrying figure");
    int hidden = 0;
    // Counts from the first tick on which the carrying figure has an object clip, not from the
    // tap. The bound of 40 ends the loop if the object never shows, and the null check covers a
    // figure that loses the clip meanwhile.
    while (held() && !held()->visible() && hidden < 40) {
        tick();
        ++hidden;
    }
    EXPECT_EQ(hidden, 13) << "ticks with empty hands";
    EXPECT_EQ(state("objektaufnahmeanimation"), "nein");
    EXPECT_EQ(held()->child("objekt")->currentLabel(), "holz");
    // The offset in the hands depends on the object: -73 for the wood here, -45 for the pickaxe in
    // the strike test.
    EXPECT_NEAR(held()->x(), -73, 0.01) << "wood is held out in front";
    until([&] { return carryable("holz").currentFrame() == 16; }, 5, "the carrying frame");
    EXPECT_FALSE(carryable("holz").child("objekt")->visible()) << "the world's picture hides while carried";
}

TEST_F(Carrying, ACarriedObjectFollowsInFrontAndIsPutDownByTheLastWayWalked) {
    enterLevel("tutorial");
    pickUp("holz");
    ASSERT_FALSE(HasFatalFailure());
    Clip& wood = wrapper("holz");

    struct Case {
        Stick stick;
        double dx;   // the wrapper's x from the character's after the walk
    };
    // The order of the walks matters. Up comes after right and must keep +70; down comes after
    // left and must keep -70. Swapped round, the same walks would need other numbers.
    const Case follows[] = {{kRight, 70}, {kUp, 70}, {kLeft, -70}, {kDown, -70}, {kRight, 70}};
    for (const Case& c : follows) {
        SCOPED_TRACE(c.stick.direction);
        walk(c.stick, 15);
        EXPECT_NEAR(wood.x() - x(), c.dx, 0.01) << "walking straight up or down keeps the side it was on";
        EXPECT_NEAR(wood.y() - y(), 10, 0.01);
        EXPECT_EQ(state("charazustand"), "tragen");
    }

    struct Drop {
        Stick last;
        double dx;
        double mirror;
    };
    // Unlike following, putting down gives up and down a side of their own: up drops at -30 like
    // left, down at +30 like right. After walking up, a wood carried at +70 is thus laid on the
    // other side. A mirror of 0 means that the scale is not checked.
    const Drop drops[] = {{kRight, 30, -1}, {kUp, -30, 0}, {kDown, 30, -1}, {kLeft, -30, 0}};
    for (const Drop& d : drops) {
        SCOPED_TRACE(std::string("put down after walking ") + d.last.direction);
        walk(d.last, 12);
        // Taken before the put-down, because the place is reckoned from where the character stood
        // when it began.
        double cx = x(), cy = y();
        putDown("holz");
        // A fatal failure inside a helper ends only that helper, so the test has to ask for it and
        // leave by itself.
        if (HasFatalFailure()) return;
        EXPECT_NEAR(wood.x(), cx + d.dx, 0.01);
        EXPECT_NEAR(wood.y(), cy + 4, 0.01);
        if (d.mirror != 0) {
            EXPECT_EQ(carryable("holz").child("objekt")->scaleX(), d.mirror);
        }
        EXPECT_EQ(state("charatraegt"), "nichts");
        EXPECT_EQ(state("charazustand"), "anland");
        EXPECT_TRUE(carryable("holz").child("objekt")->visible());
        EXPECT_TRUE(log.contains("charakter trägt nichts"));
        // Back in the hands for the next way.
        until([&] { return touchArea("holz").visible(); }, 30, "the wood in reach again");
        tap(touchArea("holz"));
        // Frame 16 is the carrying frame. Waiting for it lets the next round begin with the wood
        // fully in the hands.
        until([&] { return carryable("holz").currentFrame() == 16; }, 30, "the next pick-up");
    }
}

TEST_F(Carrying, OnlyOneObjectAtATime) {
    enterLevel("mountains1");
    pickUp("frucht1");
    ASSERT_FALSE(HasFatalFailure());
    // Over the bridge to the second apple, the first one in the hands.
    walkAlong(false, 600);
    // Sixty to the left of an object, on its row, is near enough to take it, as the wood test
    // shows. That nothing is offered here is therefore due to the full hands and not to the
    // distance.
    walkAlong(true, wrapper("frucht2").x() - 60);
    walkAlong(false, wrapper("frucht2").y());
    tick(5);
    EXPECT_EQ(button("frucht2").currentLabel(), "verschwindet");
    EXPECT_FALSE(touchArea("frucht2").visible());
    EXPECT_EQ(carryable("frucht2").currentFrame(), 2) << "still lying";

    // A tap on the lying apple's spot does nothing; the carried one is put down instead only
    // when its own touch area is tapped.
    putDown("frucht1");
    ASSERT_FALSE(HasFatalFailure());
    pickUp("frucht2", 0);
    ASSERT_FALSE(HasFatalFailure());
    // The state holds the name of the object and not that of its wrapper: frucht2 is reported as
    // apfelgelb. For holz the two happen to be the same.
    EXPECT_EQ(state("charatraegt"), "apfelgelb");
    EXPECT_EQ(carryable("frucht1").currentFrame(), 2);
}

TEST_F(Carrying, JumpingWithAnObjectCarriesItAcrossTheChasm) {
    enterLevel("tutorial");
    Clip& fruit = wrapper("frucht");
    // The fruit lies beyond the chasm; fetch the wood and jump back over with it.
    pickUp("holz");
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, tutorial_layout::kStartY);
    // Stops with the front edge of the shadow 50 short of the chasm. Distances to the gap are
    // measured from the shadow's edges, hence the half width.
    walkRightTo(tutorial_layout::kChasmLeft - tutorial_layout::kShadowHalf - 50);
    ASSERT_EQ(state("charazustand"), "tragen");
    jump(60);
    tick(10);
    EXPECT_EQ(state("charazustand"), "tragen") << "landed with the wood at " << x();
    // The rear edge of the shadow must be past the chasm too; the character's own x could be
    // across while part of the shadow still hung over the gap.
    EXPECT_GT(shadow().x() - tutorial_layout::kShadowHalf, tutorial_layout::kChasmRight);
    EXPECT_NEAR(wrapper("holz").x() - x(), 70, 0.01);
    // The jump with an object runs a tick handler of its own on the level, which must remove
    // itself on landing or it would go on moving things afterwards.
    EXPECT_FALSE(level().hasTickHandler("springensek_mitobjekt")) << "the carrying jump's step is gone";
    EXPECT_EQ(carryable("frucht").currentFrame(), 2);
    (void)fruit;
}

TEST_F(Carrying, AWindUpHeldTooLongStandsUpWithTheButtonStillDown) {
    enterLevel("tutorial");
    pickUp("holz");
    ASSERT_FALSE(HasFatalFailure());
    // Lets the pick-up finish, with its 13 ticks of empty hands, so that the press below starts
    // from a standing figure.
    tick(30);
    Clip& stand = *figure().child("stand");
    auto p = pointOn(at("steuerungoben"));
    ASSERT_TRUE(p);
    // Pressed without a release until after the long wait: the wind-up lasts while the button is
    // held. Body and object both have to go to the label `sprungansatz`, or the object would not
    // move with the crouch.
    stage().pointerDown(p->x, p->y);
    tick(2);
    EXPECT_EQ(stand.currentLabel(), "sprungansatz");
    EXPECT_EQ(held()->currentLabel(), "sprungansatz");
    // With the two ticks above this makes 202, past the crouch's 194.
    tick(200);
    EXPECT_EQ(stand.currentLabel(), "stand") << "the crouch ends after 194 ticks";
    // The late release still counts: the crouch ending by itself does not cancel the jump.
    stage().pointerUp(p->x, p->y);
    until([&] { return state("charaspringen") == "ja"; }, 10, "the take-off");
}

// A strike is what the obstacles' damage timers start; here it is started by hand.
TEST_F(Carrying, AStrikeTakesTheControlsForItsSwingAndEndsStanding) {
    enterWithScore("map5", 5);
    pickUp("hacke");
    ASSERT_FALSE(HasFatalFailure());
    tick(30);
    EXPECT_NEAR(held()->x(), -45, 0.01) << "the pickaxe is held near the body";
    Clip& stand = *figure().child("stand");
    stand.gotoAndStop("zuschlagen");
    // One tick passes the label on from the body to the object in the hands and locks the
    // controls.
    tick();
    EXPECT_EQ(held()->currentLabel(), "zuschlagen");
    EXPECT_EQ(at("controlverbot").currentLabel(), "an");
    EXPECT_FALSE(at("joysticklook").visible());
    EXPECT_FALSE(at("steuerungoben").visible());
    // With the tick before, 69 ticks have passed since the jump to the label; counting that first
    // frame as 1, the swing is on frame 70.
    tick(68);
    EXPECT_EQ(at("controlverbot").currentLabel(), "aus") << "controls back on the swing's frame 70";
    EXPECT_TRUE(at("joysticklook").visible());
    // The controls return before the swing is over, so the body's standing label is checked only
    // after these further ticks.
    tick(13);
    EXPECT_EQ(stand.currentLabel(), "stand");
}

// Where each level's objects come back after the character fell with them, and how soon the
// game over starts.
TEST_F(Carrying, AFallWithAnObjectEmptiesTheHandsAndBringsTheObjectBack) {
    struct Case {
        const char* level;
        int score;
        const char* object;
        // Leaves the stick pressed, since the character has to keep walking into the gap while the
        // loop waits for the fall. The release comes further down, after the game over has
        // started.
        std::function<void()> fall;   // from carrying the object to the fall
        bool backAtStart;             // otherwise beside the respawned character
    };
    const Case cases[] = {
        {"tutorial", 1, "holz", [&] { pressStick(kRight); }, true},
        {"mountains1", 2, "frucht1",
         [&] {
             walkAlong(false, 600);
             walkRightTo(mountains1_layout::kBridgeX);
             pressStick(kUp);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        enterWithScore(c.level, c.score);
        Clip& w = wrapper(c.object);
        // Copied before the pick-up, because the wrapper moves along with the character from then
        // on.
        double startX = w.x(), startY = w.y();
        pickUp(c.object);
        if (HasFatalFailure()) return;
        c.fall();   // the stick held towards the gap
        until([&] { return state("charazustand") == "totfallen"; }, 300, "the fall");
        // The carrying fall starts the game over a tick sooner than the plain one.
        int ticks = 0;
        // Counts the ticks between the first sight of `totfallen` and the start of the game over
        // clip. The limit of 10 keeps a game over that never starts from hanging the test.
        while (!at("gameover").isPlaying() && ticks < 10) {
            tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, 2) << "ticks from the fall to the game over";
        EXPECT_EQ(state("charatraegt"), "nichts") << "the hands are empty from the fall on";
        // Lifts the finger that the fall left on the stick; otherwise the stick would still be
        // held when the character comes back.
        stage().pointerUp(stickCentre().x, stickCentre().y);
        carryOnAfterFall();
        if (HasFatalFailure()) return;
        until([&] { return carryable(c.object).currentFrame() == 2; }, 200, "the object to lie again");
        EXPECT_EQ(state("charatraegt"), "nichts");
        EXPECT_EQ(state("charazustand"), "anland");
        if (c.backAtStart) {
            EXPECT_EQ(w.x(), startX);
            EXPECT_EQ(w.y(), startY);
        } else {
            // The place is taken from the shadow and not from the character's own clip: 50 to the
            // right and 20 further down.
            EXPECT_NEAR(w.x(), shadow().x() + 50, 0.01);
            EXPECT_NEAR(w.y(), shadow().y() + 20, 0.01);
        }
        EXPECT_TRUE(carryable(c.object).child("objekt")->visible());
        // And it can be taken again.
        pickUp(c.object, w.x() > x() ? -60 : 60);
        if (HasFatalFailure()) return;
        EXPECT_EQ(state("charazustand"), "tragen");
    }
}

// Leaving the level retires every object; coming back finds them where they lay at the start.
TEST_F(Carrying, LeavingWithAnObjectRetiresItAndTheNextVisitStartsAfresh) {
    enterLevel("tutorial");
    Clip& wood = wrapper("holz");
    double startX = wood.x(), startY = wood.y();
    pickUp("holz");
    ASSERT_FALSE(HasFatalFailure());
    walk(kRight, 30);
    Clip* home = shell().child("home_btn");
    tap(*home->child("menu_btn"));
    until([&] { return home->currentFrame() == 90 && !home->isPlaying(); }, 200, "the in-level menu to open");
    // References are taken while the level is still running and locked again later, so a clip that
    // is gone shows up as a failed lock and not as a dangling pointer.
    ClipRef woodRef = carryable("holz").ref(), fruitRef = carryable("frucht").ref();
    tap(*home->child("map_btn"));
    // The objects go to rest while the level plays out its standby frames.
    until([&] { return state("standby") == "ja"; }, 100, "the level's standby");
    // The level has just announced its standby; the objects get one more tick to act on it.
    tick();
    for (ClipRef ref : {woodRef, fruitRef}) {
        auto c = ref.lock();
        ASSERT_TRUE(c && c->alive());
        SCOPED_TRACE(c->parent()->name());
        EXPECT_EQ(c->currentLabel(), "standbyfertig");
        // A retired object must have dropped all of these tick handlers and its touch handler; one
        // left behind would go on running on an object that is out of play.
        for (const char* key : {"standbyprufung_objekt", "interaktionhittest", "objekttragen", "plop_objekt"})
            EXPECT_FALSE(c->hasTickHandler(key)) << key;
        EXPECT_FALSE(c->child("objekttouch")->hasPointerHandlers(PointerType::Release));
    }
    until([&] { return shellRestsOn(401); }, 400, "the return to the map");

    Clip* layer = find("map/maponly");
    until([&] { return layer->currentLabel() == "mapgeladen" && !layer->isPlaying(); }, 200, "the map to settle");
    tick(31);
    tap(*layer->child("tutorial_btn"));
    until([&] { return controlsFree(); }, 1200, "the tutorial again");
    closeHelp();
    EXPECT_EQ(state("charatraegt"), "nichts");
    EXPECT_EQ(state("charazustand"), "anland");
    // The wrapper is looked up anew because `wood` refers to the first visit's clip. Only the
    // start position copied from it is still used.
    EXPECT_EQ(wrapper("holz").x(), startX);
    EXPECT_EQ(wrapper("holz").y(), startY);
    EXPECT_EQ(carryable("holz").currentFrame(), 2);
    pickUp("holz");
}

// A wolf that catches the messenger: the apple runs home beside it, the pickaxe is dropped where
// the messenger was caught.
TEST_F(Carrying, ACaptureSendsTheAppleHomeAndDropsThePickaxeWhereItHappened) {
    struct Case {
        const char* object;
        bool droppedWhereCaught;
    };
    for (const Case& c : {Case{"apfel", false}, Case{"hacke", true}}) {
        SCOPED_TRACE(c.object);
        enterWithScore("map5", 5);
        pickUp(c.object);
        if (HasFatalFailure()) return;
        walkAlong(false, 0);
        double caughtX = 0;
        walkUntil(kRight, [&] { return caught(); }, 2000, "the first wolf's sight");
        // Read at once, while the character still stands where the wolf saw it; continuing moves
        // it elsewhere.
        caughtX = x();
        // Not playing is no proof by itself, since the clip also rests on its first frame before
        // the capture begins. Past frame 1 and stopped means that the sequence has run through.
        until([&] { return !capture().isPlaying() && capture().currentFrame() > 1; }, 300, "the continue button");
        tap(*level().child("btn_weiter"));
        until([&] { return controlsFree(); }, 200, "the controls to come back");
        until([&] { return carryable(c.object).currentFrame() == 2; }, 200, "the object to lie again");
        EXPECT_EQ(state("charatraegt"), "nichts");
        EXPECT_EQ(state("charazustand"), "anland");
        Clip& w = wrapper(c.object);
        if (c.droppedWhereCaught) {
            // The distance is that of an ordinary put-down, 30 to either side. The tolerance of 12
            // allows for a little movement between the capture being noticed and the drop.
            EXPECT_NEAR(std::abs(w.x() - caughtX), 30, 12) << "beside the spot of the capture";
        } else {
            // The apple comes back at the same offset from the shadow as the fruit after a fall in
            // mountains1.
            EXPECT_NEAR(w.x(), shadow().x() + 50, 0.01);
            EXPECT_NEAR(w.y(), shadow().y() + 20, 0.01);
        }
        EXPECT_TRUE(carryable(c.object).child("objekt")->visible());
    }
}

// Pictures of carrying for a look, written only when asked for.
TEST_F(Carrying, Gallery) {
    // Without the variable the test is skipped and writes nothing. The waits below only choose the
    // moment of each picture; what carrying must do is checked in the tests above.
    const char* dir = std::getenv("WM_CARRY_SHOTS");
    if (!dir) GTEST_SKIP() << "set WM_CARRY_SHOTS to a folder to get the pictures";
    std::filesystem::create_directories(dir);
    auto shoot = [&](const char* name) { screenshot(std::string(dir) + "/" + name + ".png"); };
    enterLevel("tutorial");
    Clip& wood = wrapper("holz");
    walkAlong(true, wood.x() - 60);
    walkAlong(false, wood.y());
    tick(3);
    shoot("carry_in_reach");
    tap(touchArea("holz"));
    // Six ticks fall within the bend, while the hands are still empty; the 30 after the picture
    // carry it to the end.
    tick(6);
    shoot("carry_pick_up");
    tick(30);
    shoot("carry_standing");
    pressStick(kRight);
    tick(12);
    shoot("carry_walking");
    releaseStick(kRight);
    walk(kLeft, 5);
    tick(30);
    shoot("carry_standing_left");
    enterWithScore("map5", 5);
    pickUp("hacke");
    tick(30);
    shoot("carry_pickaxe");
    figure().child("stand")->gotoAndStop("zuschlagen");
    // Pictures at 24 and 46 ticks into the swing, both before frame 70, where the controls come
    // back.
    tick(24);
    shoot("carry_strike_up");
    tick(22);
    shoot("carry_strike_down");

    // The creatures, played to as a player gets there.
    enterWithScore("mountains1", 2);
    pickUp("frucht1");
    walkAlong(false, mountains1_layout::kStartY);
    walkRightTo(mountains1_layout::kRespawnBridge + 40);
    walkAlong(false, mountains1_layout::kPassY);
    walkAlong(true, mountains1_layout::kPigZoneX);
    tick(10);
    shoot("scene_pig_wants");
    feedThePig();
    pickUp("frucht2");
    feedThePig();
    tick(60);
    shoot("scene_pig_eats");
    tick(250);
    shoot("scene_pig_walks_off");

    enterWithScore("map3", 3);
    crossTheStream();
    pickUp("objekt1");
    feedTheBeaver();
    tick(40);
    shoot("scene_beaver_gnaws");
    pickUp("objekt2");
    feedTheBeaver();
    walkAlong(true, 2000);
    tick(560);
    shoot("scene_tree_falls");
    // The chasm's clip being moved far out of the level is the sign that the tree is down. Walking
    // onto the trunk any sooner would lead into the gap.
    until([&] { return at("appcam/app/abgrund2").y() < -3000; }, 900, "the tree");
    walkAlong(false, map3_layout::kTrunkY);
    walkRightTo(2700);
    shoot("scene_on_the_trunk");

    enterWithScore("map4", 4);
    pickUp("objekt1");
    feedTheFire();
    pickUp("objekt2");
    feedTheFire();
    tick(40);
    shoot("scene_fire_burns");
    // The third object is what brings down the slab, so the two before it have to be fed to the
    // fire first.
    pickUp("objekt3");
    feedTheFire();
    walkAlong(true, 2000);
    tick(150);
    shoot("scene_ice_slab_falls");
    // The same kind of sign as with the tree, but this chasm is moved the other way, to a large
    // positive y.
    until([&] { return at("appcam/app/eisbrucke_abgrund").y() > 4000; }, 400, "the slab");
    walkAlong(false, map4_layout::kDeckY);
    walkRightTo(2500);
    shoot("scene_over_the_mended_bridge");
}

}  // namespace
