// The whole game without the pointer, as a new player at the keyboard or with a gamepad plays
// it: the story skipped, the main menu left, each level chosen on the map (scrolled by the
// arrows or the stick), played to its recipient, the success screen left for the map, and the
// last level's closing pages turned through the credits back to the main menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

class WithoutThePointer : public LevelRoutes, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        hands = GetParam() == 0 ? Hands::Keys : Hands::Pad;
    }

    // A control pressed and let go. On the pad the focus moves with the stick, pushed and let
    // back to the middle, as a thumb does.
    void press(const std::string& control) {
        const struct {
            const char* name;
            double x, y;
        } pushes[] = {{"left", -0.9, 0}, {"right", 0.9, 0}, {"up", 0, -0.9}, {"down", 0, 0.9}};
        for (const auto& p : pushes)
            if (hands == Hands::Pad && control == p.name) {
                padStick(p.x, p.y);
                tick();
                padStick(0, 0);
                tick();
                return;
            }
        button(true, control);
        tick();
        button(false, control);
        tick();
    }

    Clip* focused() { return game->controls().focused(); }
    bool offered(const Clip& target) {
        for (Clip* c : KeyControls::focusables(stage(), shell(), game->currentLevel()))
            if (c == &target) return true;
        return false;
    }

    // Brings the focus onto `target` with the arrows and presses it with the use button. A map
    // button off the screen is scrolled to: an arrow with no button that way drags the map on.
    void pressButton(Clip& target, int limit = 40) {
        Clip* layer = find("map/maponly");
        for (int step = 0; focused() != &target; ++step) {
            ASSERT_LT(step, limit) << "the focus never came to " << target.path();
            if (!focused()) {
                // The first press only shows where the focus is.
                if (!KeyControls::focusables(stage(), shell(), game->currentLevel()).empty()) press("use");
                else tick();
                continue;
            }
            Rect f = focused()->stageBounds(), t = target.stageBounds();
            double dx = (t.x + t.w / 2) - (f.x + f.w / 2), dy = (t.y + t.h / 2) - (f.y + f.h / 2);
            bool across = offered(target) ? std::abs(dx) > std::abs(dy) : false;
            press(across ? (dx > 0 ? "right" : "left") : (dy > 0 ? "down" : "up"));
            if (!focused() && layer) {
                // The map was dragged: it glides to its next snap point.
                double y = layer->y();
                for (int still = 0; still < 5; ++still) {
                    tick();
                    if (layer->y() != y || stage().pointerIsDown()) still = -1, y = layer->y();
                    ASSERT_LT(stage().tickCount(), 100000u);
                }
            }
        }
        press("use");
    }

    void arriveIn(const std::string& name) {
        levelName = name;
        until([&] { return shell().clipRef(name + "_mc") != nullptr; }, 600, "the flight into " + name);
        until([&] { return controlsFree(); }, 900, "the intro flight to hand over the controls");
        closeHelp();
    }
};

TEST_P(WithoutThePointer, FromTheStoryToTheCredits) {
    boot();
    until([&] { return shellRestsOn(121); }, 200, "the story");
    pressButton(*find("story/tatsch"));
    until([&] { return shellRestsOn(322); }, 400, "the main menu");
    pressButton(*find("interact"));
    until([&] { return shellRestsOn(401); }, 400, "the map");

    const struct {
        const char* level;
        int score;   // saved once its letter is handed over
    } levels[] = {{"tutorial", 2}, {"mountains1", 3}, {"map3", 4}, {"map4", 5}, {"map5", 6}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        Clip& button = *find(std::string("map/maponly/") + l.level + "_btn");
        until([&] { return button.visible(); }, 100, "the level's button on the map");
        pressButton(button);
        ASSERT_FALSE(HasFatalFailure());
        arriveIn(l.level);
        ASSERT_FALSE(HasFatalFailure());
        route(l.level);
        ASSERT_FALSE(HasFatalFailure());
        deliver();
        until([&] { return savedScore() == l.score; }, 60, "the progress to be saved");
        if (l.score == 6) break;
        // The bubble makes the button anew each time it comes up.
        auto back = [&] { return find("success/map_btn2"); };
        until([&] { return back() && offered(*back()); }, 900, "the success screen's map button");
        pressButton(*back());
        ASSERT_FALSE(HasFatalFailure());
        until([&] { return shellRestsOn(401); }, 600, "the map after " + std::string(l.level));
    }
    readTheEnding();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(stage().pointerIsDown());
    EXPECT_EQ(complaints(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(KeysAndPad, WithoutThePointer, ::testing::Values(0, 1),
                         [](const auto& p) { return p.param == 0 ? "Keyboard" : "Gamepad"; });

}  // namespace
