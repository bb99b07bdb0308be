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
}  // namespace tutorial_layout

namespace mountains1_layout {
constexpr double kStartX = 300, kStartY = 600;
constexpr double kBridgeX = 1120;   // the middle of the ravine
constexpr double kCrevasseLeft = 2480, kCrevasseRight = 2660;
constexpr double kShadowHalf = 44;
// Respawn points record their y + 20.
constexpr double kRespawnStart = 800, kRespawnBridge = 1420, kRespawnCrevasse = 2330, kRespawnY = 620;
}  // namespace mountains1_layout

namespace map3_layout {
constexpr double kStartX = 300, kStartY = 600;
constexpr double kStreamLeft = 1000, kStreamRight = 1180;
constexpr double kRiverLeft = 2400, kRiverRight = 2640;
constexpr double kShadowHalf = 44;
// Respawn points record their y + 20.
constexpr double kRespawnStart = 760, kRespawnRiver = 2250, kRespawnY = 620;
// Jump button holds: a quick press gives the weakest jump, 40 ticks the next charge.
constexpr int kQuick = 10, kCharged = 40, kFull = 90;
}  // namespace map3_layout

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
    // Taps the carried object to put it down.
    void putDown(const std::string& name) {
        Clip& touch = touchArea(name);
        until([&] { return touch.visible() && pointOn(touch).has_value(); }, 30, "the carried " + name + " to be tappable");
        tap(touch);
        until([&] { return carryable(name).currentFrame() == 2; }, 30, "the put-down of " + name);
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
    // Ends with the hand-over button showing.
    void tutorialRoute() {
        using namespace tutorial_layout;
        walkToTheChasm();
        if (HasFatalFailure()) return;
        // The first chasm asks only for a short press (speed 5).
        jump(10);
        tick(10);
        EXPECT_EQ(state("charazustand"), "anland") << "landed at " << shadow().x();
        EXPECT_GT(shadow().x() - kShadowHalf, kChasmRight);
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
    // Ends at the hut, in reach of the recipient.
    void mountains1Route() {
        using namespace mountains1_layout;
        // Straight along the bridge's lane: the ravine lies above and below it.
        walkRightTo(kRespawnBridge + 40);
        EXPECT_EQ(state("charazustand"), "anland");
        EXPECT_NEAR(y(), kStartY, 0.01);
        walkToTheCrevasse();
        if (HasFatalFailure()) return;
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
    // Ends at the cottage, in reach of the recipient.
    void map3Route() {
        using namespace map3_layout;
        crossTheStream();
        if (HasFatalFailure()) return;
        walkToTheBank(kRiverLeft);
        if (HasFatalFailure()) return;
        EXPECT_EQ(level().num("respawnx"), kRespawnRiver);
        EXPECT_EQ(level().num("respawny"), kRespawnY);
        jump(kCharged);
        EXPECT_TRUE(staysUp(40)) << "fell into the river at " << x();
        EXPECT_GT(x(), kRiverRight - kShadowHalf) << "came down in the river";
        walkRightTo(3000);
    }

    // ---- the frozen heights: over the ice bridge ----

    // Along the middle of the track: over the bridge's deck and on to the recipient.
    void map4Route() {
        walkUntil(kRight, [&] { return x() >= 4850 || fell(); }, 2000, "the recipient");
        ASSERT_FALSE(fell()) << "fell at (" << x() << ", " << y() << ")";
    }

    // ---- the watchers' land: out of both wolves' sight ----

    Clip& capture() { return at("erwischt"); }
    bool caught() { return capture().isPlaying() || state("charazustand") == "erwischt"; }
    // Walks one way until `done`; no wolf may see the messenger on the way.
    void sneak(const Stick& s, const std::function<bool()>& done, const std::string& what) {
        walkUntil(s, [&] { return done() || caught(); }, 2000, what);
        ASSERT_FALSE(caught()) << "seen on the way to " << what << " at (" << x() << ", " << y() << ")";
    }
    void map5Route() {
        // Down into the low lane, below the first wolf's sight whichever way it looks.
        sneak(kDown, [&] { return y() >= 120; }, "the low lane");
        if (HasFatalFailure()) return;
        sneak(kRight, [&] { return x() >= 2600; }, "the second wolf's approach");
        if (HasFatalFailure()) return;
        // The second wolf also watches the low lane far to its left: climb, pass that stretch in
        // the upper lane and drop back down in the gap before its own sight begins.
        sneak(kUp, [&] { return y() <= 30; }, "the upper lane");
        if (HasFatalFailure()) return;
        sneak(kRight, [&] { return x() >= 3240; }, "the gap between the second wolf's sights");
        if (HasFatalFailure()) return;
        sneak(kDown, [&] { return y() >= 120; }, "the low lane again");
        if (HasFatalFailure()) return;
        sneak(kRight, [&] { return x() >= 4950; }, "the recipient");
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
            stage().pointerDown(640, 200);
            tick(2);
            stage().pointerUp(640, 200);
            tick();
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
