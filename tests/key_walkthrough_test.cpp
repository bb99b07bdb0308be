// The whole game without the pointer, as a new player at the keyboard or with a gamepad plays
// it: the story skipped, the main menu left, each level chosen on the map (scrolled by the
// arrows or the stick), played to its recipient, the success screen left for the map, and the
// last level's closing pages turned through the credits back to the main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys_fixture.h"

using namespace wm;
using namespace wm::testing;

namespace {

class WithoutThePointer : public KeysFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        hands = GetParam() == 0 ? Hands::Keys : Hands::Pad;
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
        // The screen waits for the pigeon's tips, which lag behind a quick player, to be read.
        until([&] { return back() && offered(*back()); }, 2600, "the success screen's map button");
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
