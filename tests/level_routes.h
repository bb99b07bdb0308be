#pragma once
// The way through each level of the shipped content, from the character's start to the
// recipient's hand-over button: the walks and jumps a player makes, with the checks that the
// character got where each step meant it to. The level walkthroughs and the whole-game run
// share these, so a level's way is written once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "level_walk_fixture.h"

namespace wm::testing {

// The levels' layouts, as their level files place them (world coordinates).
namespace tutorial_layout {
constexpr double kStartX = 300, kStartY = 585;
constexpr double kChasmLeft = 1500, kChasmRight = 1600;
constexpr double kRespawnX = 1250, kRespawnY = 585;
constexpr double kShadowHalf = 44;
// The barrier's wall starts here; it leaves once a look through the telescope has ended.
constexpr double kBarrierX = 2300;
}  // namespace tutorial_layout

namespace mountains1_layout {
constexpr double kStartX = 300, kStartY = 600;
constexpr double kBridgeX = 1120;   // the middle of the ravine
constexpr double kCrevasseLeft = 2480, kCrevasseRight = 2660;
constexpr double kShadowHalf = 44;
// Respawn points record their y + 20.
constexpr double kRespawnStart = 800, kRespawnBridge = 1420, kRespawnCrevasse = 2330, kRespawnY = 620;
// The narrow pass the pig blocks (x 1800-2080), its lane, and a spot in the pig's feeding zone.
constexpr double kPassLeft = 1800, kPassRight = 2080, kPassY = 610, kPigZoneX = 1710;
}  // namespace mountains1_layout

namespace map3_layout {
constexpr double kStartX = 300, kStartY = 600;
constexpr double kStreamLeft = 1000, kStreamRight = 1180;
// The river is far too wide to jump; the felled tree's trunk spans it on the lane y 552-668.
constexpr double kRiverLeft = 2400, kRiverRight = 3180, kTrunkY = 610;
constexpr double kShadowHalf = 44;
// Respawn points record their y + 20.
constexpr double kRespawnStart = 760, kRespawnRiver = 2250, kRespawnY = 620;
// A spot in the beaver's feeding zone (x 1660-1880, y 550-660).
constexpr double kBeaverZoneX = 1730, kBeaverZoneY = 605;
// Jump button holds: a quick press gives the weakest jump, 40 ticks the next charge.
constexpr int kQuick = 10, kCharged = 40, kFull = 90;
}  // namespace map3_layout

namespace map4_layout {
// The fire's feeding zone (x 1760-2040, y -80..80); the cleft and the middle of the bridge's deck.
constexpr double kFireZoneX = 1800, kFireZoneY = 0;
constexpr double kCleftLeft = 2130, kCleftRight = 2890, kDeckY = 15;
// Beyond the bridge everything lies on one lane (y -20..90): the pickaxe, two passes shut by
// boulders, two clefts crossed on the firs felled at their lips.
constexpr double kLaneY = 35;
constexpr double kFirstCleftRight = 4480, kSecondCleftRight = 6030;
constexpr double kRecipientX = 6600;
}  // namespace map4_layout

namespace map5_layout {
// The low lane (y >= 120) is out of the wolves' sight; the pass the boulder shuts runs along it
// (x 2320-2600), and so does the fallen poplar's trunk over the gorge (x 4150-4930).
constexpr double kLowLaneY = 140;
constexpr double kPassRight = 2600, kClimbX = 2660;
constexpr double kGorgeLeft = 4150, kGorgeRight = 4930;
constexpr double kRecipientX = 5500;
}  // namespace map5_layout

class LevelRoutes : public LevelWalk {
protected:
    // ---- carrying ----

    // The world's kind wrapper `name` and its carryable.
    Clip& wrapper(const std::string& name) { return at("appcam/app/" + name); }
    Clip& carryable(const std::string& name) { return at("appcam/app/" + name + "/objekt"); }
    Clip& touchArea(const std::string& name) { return at("appcam/app/" + name + "/objekt/objekttouch"); }

    // Walks straight along one axis until the character stands at `target` on it (within a step).
    void walkAlong(bool horizontal, double target) {
        double now = horizontal ? x() : y();
        if (std::abs(now - target) < 5) return;
        const Stick& s = horizontal ? (target > now ? kRight : kLeft) : (target > now ? kDown : kUp);
        bool up = target > now;
        walkUntil(s, [&] { double v = horizontal ? x() : y(); return up ? v >= target - 3 : v <= target + 3; }, 2000,
                  "walking to " + std::to_string(target));
    }
    // Walks to a spot beside the object `name` (first along x, then along y) and picks it up.
    void pickUp(const std::string& name, double besideX = -60) {
        Clip& w = wrapper(name);
        walkAlong(true, w.x() + besideX);
        walkAlong(false, w.y());
        Clip& touch = touchArea(name);
        until([&] { return touch.visible() && pointOn(touch).has_value(); }, 30, "the object " + name + " in reach");
        tap(touch);
        until([&] { return carryable(name).currentFrame() == 16; }, 30, "the pick-up of " + name);
        ASSERT_EQ(state("charazustand"), "tragen");
    }
    // Feeds the feeding objective `name` (a world child) what the hands hold: walks to (zoneX,
    // zoneY) in its zone, along y first or along x first, taps its button and waits for the
    // objective's next stage.
    void feed(const std::string& name, double zoneX, double zoneY, bool yFirst) {
        walkAlong(!yFirst, yFirst ? zoneY : zoneX);
        walkAlong(yFirst, yFirst ? zoneX : zoneY);
        Clip& objective = at("appcam/app/" + name);
        Clip& button = at("appcam/app/" + name + "/schwein_interaktion/interaktion");
        until([&] { return button.currentLabel() == "erscheint"; }, 30, name + "'s button");
        double stage = objective.num("stadium");
        tap(button);
        until([&] { return objective.num("stadium") == stage + 1; }, 30, name + " to eat");
        EXPECT_EQ(state("charatraegt"), "nichts");
    }
    // Taps the carried object to put it down.
    void putDown(const std::string& name) {
        Clip& touch = touchArea(name);
        until([&] { return touch.visible() && pointOn(touch).has_value(); }, 30, "the carried " + name + " to be tappable");
        tap(touch);
        until([&] { return carryable(name).currentFrame() == 2; }, 30, "the put-down of " + name);
    }

    // ---- the telescope ----

    Clip& lookButton() { return at("appcam/app/fernrohr/zone/interaktion"); }
    // Walks right until the telescope's button shows and taps it.
    void startALook() {
        Clip& button = lookButton();
        walkUntil(kRight, [&] { return button.currentLabel() == "erscheint"; }, 600, "the telescope's button");
        tap(button);
        ASSERT_EQ(state("durchfernrohrkucken"), "ja") << "the tap looks through the telescope";
    }
    // A tap anywhere on the screen (at `p` for a finger); keys and pads press the use key.
    void tapAnywhere(Point p) {
        if (hands == Hands::Pointer) {
            stage().pointerDown(p.x, p.y);
            tick(2);
            stage().pointerUp(p.x, p.y);
        } else {
            button(true, "use");
            tick(2);
            button(false, "use");
        }
        tick();
    }
    // A tap anywhere ends the look; waits until the view has opened out and the taps reach the
    // level again.
    void endTheLook() {
        tapAnywhere({640, 300});
        ASSERT_EQ(state("durchfernrohrkucken"), "nein") << "the tap ends the look";
        until([&] { return at("fernrohr_controlverbot").currentLabel() == "aus"; }, 100, "the view to open out");
    }
    void lookThroughTheTelescope() {
        startALook();
        if (HasFatalFailure()) return;
        tick(70);   // the round frame has closed in round the recipient
        endTheLook();
    }

    // The recipient's hand-over button, which shows once the character stands near enough.
    Clip& handOverButton() { return at("appcam/app/empfanger/brief_interaktion/interaktion"); }

    // A fall into a gap or water: the character's state says so, or the game-over card runs.
    bool fell() { return state("charazustand") == "totfallen" || at("gameover").isPlaying(); }

    // ---- the tutorial: along the meadow, a charged jump over the chasm ----

    // Walks right until the shadow stands just before the chasm's lip.
    void walkToTheChasm() {
        using namespace tutorial_layout;
        walkUntil(kRight, [&] { return shadow().x() + kShadowHalf >= kChasmLeft - 50; }, 400, "the chasm's lip");
        ASSERT_LT(shadow().x() + kShadowHalf, kChasmLeft) << "walked into the chasm";
        ASSERT_EQ(state("charazustand"), "anland");
    }
    // Jumps the chasm from its lip.
    void jumpTheChasm() {
        using namespace tutorial_layout;
        walkToTheChasm();
        if (HasFatalFailure()) return;
        // The first chasm asks only for a short press (speed 5).
        jump(10);
        tick(10);
        EXPECT_EQ(state("charazustand"), "anland") << "landed at " << shadow().x();
        EXPECT_GT(shadow().x() - kShadowHalf, kChasmRight);
    }
    // The telescope's look opens the barrier, the chasm is jumped, the apple picked up and put
    // down again (the hand-over wants empty hands). Ends with the hand-over button showing.
    void tutorialRoute() {
        lookThroughTheTelescope();
        if (HasFatalFailure()) return;
        jumpTheChasm();
        if (HasFatalFailure()) return;
        pickUp("frucht");
        if (HasFatalFailure()) return;
        putDown("frucht");
        if (HasFatalFailure()) return;
        Clip& button = handOverButton();
        walkUntil(kRight, [&] { return button.currentLabel() == "erscheint"; }, 600, "the hand-over button");
    }

    // ---- the mountain pastures: the plank bridge, a quick jump over the crevasse ----

    // Walks right until the shadow stands just before the crevasse.
    void walkToTheCrevasse() {
        using namespace mountains1_layout;
        walkRightTo(kCrevasseLeft - kShadowHalf - 40);
        ASSERT_LT(shadow().x() + kShadowHalf, kCrevasseLeft);
        ASSERT_EQ(state("charazustand"), "anland");
    }
    // The pig's feeding button, and feeding it the apple in the hands from inside its zone.
    Clip& pig() { return at("appcam/app/schwein"); }
    Clip& pigButton() { return at("appcam/app/schwein/schwein_interaktion/interaktion"); }
    void feedThePig() { feed("schwein", mountains1_layout::kPigZoneX, mountains1_layout::kPassY, true); }
    // Both apples to the pig, which walks off out of the pass.
    void feedThePigTwice() {
        using namespace mountains1_layout;
        pickUp("frucht1");
        if (HasFatalFailure()) return;
        // Straight along the bridge's lane: the ravine lies above and below it.
        walkAlong(false, kStartY);
        walkRightTo(kRespawnBridge + 40);
        ASSERT_EQ(state("charazustand"), "tragen") << "fell with the apple";
        feedThePig();
        if (HasFatalFailure()) return;
        pickUp("frucht2");
        if (HasFatalFailure()) return;
        feedThePig();
        if (HasFatalFailure()) return;
        // It walks off with the controls taken, then gives them back.
        until([&] { return !controlsFree(); }, 30, "the pig's walk-off to take the controls");
        until([&] { return controlsFree(); }, 600, "the pig to walk off");
    }
    // Ends at the hut, in reach of the recipient.
    void mountains1Route() {
        using namespace mountains1_layout;
        feedThePigTwice();
        if (HasFatalFailure()) return;
        // Through the pass, on its lane.
        walkAlong(false, kPassY);
        walkRightTo(kCrevasseLeft - kShadowHalf - 40);
        ASSERT_LT(shadow().x() + kShadowHalf, kCrevasseLeft);
        ASSERT_EQ(state("charazustand"), "anland");
        EXPECT_EQ(level().num("respawnx"), kRespawnCrevasse);
        EXPECT_EQ(level().num("respawny"), kRespawnY);

        jump(10);
        EXPECT_TRUE(staysUp(40)) << "fell into the crevasse at " << x();
        EXPECT_GT(x(), (kCrevasseLeft + kCrevasseRight) / 2) << "came down short of the middle";
        walkRightTo(2950);
    }

    // ---- the river woods: a quick jump over the stream, a charged one over the river ----

    // Walks right until the shadow stands 40 px before the water that starts at `left`.
    void walkToTheBank(double left) {
        using namespace map3_layout;
        walkRightTo(left - kShadowHalf - 40);
        ASSERT_LT(shadow().x() + kShadowHalf, left);
        ASSERT_EQ(state("charazustand"), "anland");
    }
    void crossTheStream() {
        using namespace map3_layout;
        walkToTheBank(kStreamLeft);
        if (HasFatalFailure()) return;
        jump(kQuick);
        ASSERT_TRUE(staysUp(40)) << "fell into the stream at " << x();
        ASSERT_GT(x(), kStreamRight - kShadowHalf);
    }
    // The beaver and its feeding button; feeding it the wood in the hands from inside its zone.
    Clip& beaver() { return at("appcam/app/biber_ziel"); }
    Clip& beaverButton() { return at("appcam/app/biber_ziel/schwein_interaktion/interaktion"); }
    void feedTheBeaver() { feed("biber_ziel", map3_layout::kBeaverZoneX, map3_layout::kBeaverZoneY, false); }
    // Over the stream, both pieces of wood to the beaver, and the wait until its tree lies
    // across the river.
    void letTheBeaverFellItsTree() {
        using namespace map3_layout;
        crossTheStream();
        if (HasFatalFailure()) return;
        for (const char* wood : {"objekt1", "objekt2"}) {
            pickUp(wood);
            if (HasFatalFailure()) return;
            feedTheBeaver();
            if (HasFatalFailure()) return;
        }
        Clip& river = at("appcam/app/abgrund2");
        until([&] { return river.y() < -3000; }, 900, "the tree to fall across the river");
    }
    // Ends at the cottage, in reach of the recipient.
    void map3Route() {
        using namespace map3_layout;
        letTheBeaverFellItsTree();
        if (HasFatalFailure()) return;
        // Along the trunk.
        walkAlong(false, kTrunkY);
        walkRightTo(kRiverRight + 100);
        ASSERT_FALSE(fell()) << "fell off the trunk at (" << x() << ", " << y() << ")";
        walkRightTo(3540);
    }

    // ---- the frozen heights: three pieces of wood for the fire, over the mended ice bridge ----

    Clip& fire() { return at("appcam/app/feuer_ziel"); }
    Clip& fireButton() { return at("appcam/app/feuer_ziel/schwein_interaktion/interaktion"); }
    // Feeds the fire the wood in the hands from inside its zone.
    void feedTheFire() { feed("feuer_ziel", map4_layout::kFireZoneX, map4_layout::kFireZoneY, true); }
    // All three pieces of wood to the fire, and the wait until the ice slab lies in the break.
    void mendTheIceBridge() {
        for (const char* wood : {"objekt1", "objekt2", "objekt3"}) {
            pickUp(wood);
            if (HasFatalFailure()) return;
            feedTheFire();
            if (HasFatalFailure()) return;
        }
        Clip& gap = at("appcam/app/eisbrucke_abgrund");
        until([&] { return gap.y() > 4000; }, 400, "the ice slab to fall into the break");
    }
    // Over the bridge's deck, along its middle.
    void crossTheIceBridge() {
        using namespace map4_layout;
        walkAlong(false, kDeckY);
        walkUntil(kRight, [&] { return x() >= kCleftRight + 100 || fell(); }, 2000, "the far side of the cleft");
        ASSERT_FALSE(fell()) << "fell at (" << x() << ", " << y() << ")";
    }
    // ---- the pickaxe's obstacles ----

    Clip& obstacle(const std::string& name) { return at("appcam/app/" + name); }
    Clip& strikeButton(const std::string& name) { return at("appcam/app/" + name + "/interact/interaktion"); }
    // The obstacle's zone offers a strike: its button shows and the zone is not hidden by a
    // strike or a shake still going on.
    bool strikeOffered(const std::string& name) {
        return strikeButton(name).currentLabel() == "erscheint" && at("appcam/app/" + name + "/interact").visible();
    }
    // One blow: waits for the strike button, taps it and waits until the swing has given the
    // controls back.
    void strike(const std::string& name) {
        until([&] { return strikeOffered(name); }, 300, "the strike button of " + name);
        tap(strikeButton(name));
        until([&] { return !controlsFree(); }, 10, "the swing at " + name);
        until([&] { return controlsFree(); }, 100, "the swing at " + name + " to end");
    }
    // Stands at the spot the obstacle's zone offers a strike from (the zone's origin; the
    // button shows a little before it).
    bool standsToStrike(const std::string& name) {
        const double spot = obstacle(name).x() + at("appcam/app/" + name + "/interact").x();
        return strikeOffered(name) && x() >= spot - 20;
    }
    // Walks right along the lane up to the obstacle (the pickaxe in the hands).
    void walkUpTo(const std::string& name) {
        walkUntil(kRight, [&] { return standsToStrike(name) || fell(); }, 2000, "the strike spot of " + name);
        ASSERT_FALSE(fell()) << "fell on the way to " << name << " at (" << x() << ", " << y() << ")";
    }
    // Four blows split the boulder, whose walls go; the messenger puts the pickaxe down as it
    // splits and picks it up again.
    void breakTheRock(const std::string& name) {
        for (int blow = 1; blow <= 4; ++blow) {
            strike(name);
            if (HasFatalFailure()) return;
        }
        until([&] { return obstacle(name).num("stadium") == 5; }, 10, name + " to split");
        until([&] { return carryable("hacke").currentFrame() == 2; }, 60, "the pickaxe to lie beside the split rock");
        EXPECT_EQ(state("charatraegt"), "nichts");
        pickUp("hacke", wrapper("hacke").x() > x() ? -60 : 60);
    }
    // Three blows fell the tree across its chasm; the pickaxe stays in the hands.
    void fellTheTree(const std::string& name) {
        for (int blow = 1; blow <= 3; ++blow) {
            strike(name);
            if (HasFatalFailure()) return;
        }
        until([&] { return obstacle(name).currentLabel() == "gefallen"; }, 200, name + " to fall");
        EXPECT_EQ(state("charatraegt"), "apfelgelb");
    }
    // Walks along the lane over a felled tree's trunk until it stands at `beyond`.
    void crossOnTheTrunk(double laneY, double beyond) {
        walkAlong(false, laneY);
        walkUntil(kRight, [&] { return x() >= beyond || fell(); }, 2000, "the far end of the trunk");
        ASSERT_FALSE(fell()) << "fell off the trunk at (" << x() << ", " << y() << ")";
    }

    // From just past the ice bridge: the pickaxe, the first pass, the first cleft, the second
    // pass, the second cleft; then the pickaxe is put down (unless `keepTheTool`: a player may
    // well walk on with it) and the way goes on to the recipient.
    void map4BeyondTheBridge(bool keepTheTool = false) {
        using namespace map4_layout;
        pickUp("hacke");
        if (HasFatalFailure()) return;
        walkAlong(false, kLaneY);
        const struct {
            const char* rock;
            const char* tree;
            double cleftRight;
        } stretches[] = {{"fels1", "baum_faellen1", kFirstCleftRight}, {"fels2", "baum_faellen2", kSecondCleftRight}};
        for (const auto& stretch : stretches) {
            walkUpTo(stretch.rock);
            if (HasFatalFailure()) return;
            breakTheRock(stretch.rock);
            if (HasFatalFailure()) return;
            walkAlong(false, kLaneY);
            walkUpTo(stretch.tree);
            if (HasFatalFailure()) return;
            fellTheTree(stretch.tree);
            if (HasFatalFailure()) return;
            crossOnTheTrunk(kLaneY, stretch.cleftRight + 100);
            if (HasFatalFailure()) return;
        }
        if (!keepTheTool) putDown("hacke");
        if (HasFatalFailure()) return;
        walkUntil(kRight, [&] { return x() >= kRecipientX - 150 || fell(); }, 2000, "the recipient");
        ASSERT_FALSE(fell()) << "fell at (" << x() << ", " << y() << ")";
    }
    void map4Route() {
        mendTheIceBridge();
        if (HasFatalFailure()) return;
        crossTheIceBridge();
        if (HasFatalFailure()) return;
        map4BeyondTheBridge();
    }

    // ---- the watchers' land: out of both wolves' sight ----

    Clip& capture() { return at("erwischt"); }
    bool caught() { return capture().isPlaying() || state("charazustand") == "erwischt"; }
    // Walks one way until `done`; no wolf may see the messenger on the way.
    void sneak(const Stick& s, const std::function<bool()>& done, const std::string& what) {
        walkUntil(s, [&] { return done() || caught(); }, 2000, what);
        ASSERT_FALSE(caught()) << "seen on the way to " << what << " at (" << x() << ", " << y() << ")";
    }
    // Along the low lane with the pickaxe, into the pass the boulder shuts, the boulder split, and
    // on through the pass.
    void map5ThroughThePass() {
        using namespace map5_layout;
        // Down into the low lane, below the first wolf's sight whichever way it looks.
        sneak(kDown, [&] { return y() >= 120; }, "the low lane");
        if (HasFatalFailure()) return;
        pickUp("hacke");
        if (HasFatalFailure()) return;
        walkAlong(false, kLowLaneY);
        sneak(kRight, [&] { return standsToStrike("fels"); }, "the boulder in the pass");
        if (HasFatalFailure()) return;
        breakTheRock("fels");
        if (HasFatalFailure()) return;
        walkAlong(false, kLowLaneY);
        sneak(kRight, [&] { return x() >= kClimbX; }, "the end of the pass");
    }
    void map5Route() {
        using namespace map5_layout;
        map5ThroughThePass();
        if (HasFatalFailure()) return;
        // The second wolf also watches the low lane far to its left: climb, pass that stretch in
        // the upper lane and drop back down in the gap before its own sight begins.
        sneak(kUp, [&] { return y() <= 30; }, "the upper lane");
        if (HasFatalFailure()) return;
        sneak(kRight, [&] { return x() >= 3240; }, "the gap between the second wolf's sights");
        if (HasFatalFailure()) return;
        sneak(kDown, [&] { return y() >= 120; }, "the low lane again");
        if (HasFatalFailure()) return;
        // Under the second wolf's sight, low, to the poplar at the gorge; felled, over its trunk.
        walkAlong(false, kLowLaneY);
        sneak(kRight, [&] { return standsToStrike("baum_faellen"); }, "the poplar at the gorge");
        if (HasFatalFailure()) return;
        fellTheTree("baum_faellen");
        if (HasFatalFailure()) return;
        crossOnTheTrunk(kLowLaneY, kGorgeRight + 100);
        if (HasFatalFailure()) return;
        putDown("hacke");
        if (HasFatalFailure()) return;
        sneak(kRight, [&] { return x() >= kRecipientX - 200; }, "the recipient");
    }

    // The way through the named level, as the player finds it on the map.
    // The last level's closing sequence: waits for the closing pages, turns all nineteen by
    // tapping anywhere, and follows the game's ending through the credits to the main menu.
    void readTheEnding() {
        Clip& outro = at("outro");
        until([&] { return outro.currentFrame() == 259 && !outro.isPlaying(); }, 400, "the closing pages");
        Clip* text = outro.child("schrift");
        Clip* cloud = outro.child("blase");
        ASSERT_TRUE(text && cloud);
        for (int page = 1; page < 20; ++page) {
            until([&] { return cloud->currentFrame() == 48 && text->visible(); }, 200, "a closing page");
            ASSERT_EQ(text->currentFrame(), page);
            tapAnywhere({640, 200});
        }
        until([&] { return shell().currentFrame() >= 500; }, 400, "the ending");
        until([&] { return shellRestsOn(322); }, 9000, "the credits to end on the main menu");
    }

    void route(const std::string& name) {
        if (name == "tutorial") tutorialRoute();
        else if (name == "mountains1") mountains1Route();
        else if (name == "map3") map3Route();
        else if (name == "map4") map4Route();
        else if (name == "map5") map5Route();
        else FAIL() << "no route through " << name;
    }
};

}  // namespace wm::testing
