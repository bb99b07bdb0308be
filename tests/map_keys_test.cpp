// The level-select map walked by the arrows (or the pad's stick): from every open stop to every
// other one, and past either end, where the keys stop at the last open stop instead of
// scrolling on under the clouds; a map scrolled on by hand past its open stops comes back by
// the keys and by a tap on the pointer at its edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "runtime/file_store.h"

using namespace wm;
using namespace wm::testing;

namespace {

// The layer's y at each stop, bottom of the world to the top, and each stop's button.
constexpr double kStopY[5] = {-690, 160, 1030, 1900, 2900};
const char* const kStopButton[5] = {"tutorial_btn", "mountains1_btn", "map3_btn", "map4_btn", "map5_btn"};

struct MapCase {
    bool pad;   // the pad's stick, else the arrow keys
    int score;   // saved before the game starts
    int open;    // the stops it opens
};

class MapByKeys : public KeysFixture, public ::testing::WithParamInterface<MapCase> {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        hands = GetParam().pad ? Hands::Pad : Hands::Keys;
        seedScore(GetParam().score);
    }

    Clip& layer() { return *find("map/maponly"); }
    // The stop the map rests at, -1 between two.
    int stop() {
        for (int i = 0; i < 5; ++i)
            if (std::abs(layer().y() - kStopY[i]) < 0.5) return i;
        return -1;
    }
    // Ticks until the map has come to rest (no drag, no glide).
    void settle() {
        double y = layer().y();
        for (int still = 0, waited = 0; still < 5; ++still, ++waited) {
            ASSERT_LT(waited, 300) << "the map never came to rest";
            tick();
            if (layer().y() != y || stage().pointerIsDown()) still = -1, y = layer().y();
        }
    }
    void toTheMap() {
        boot();
        until([&] { return shellRestsOn(121); }, 200, "the story");
        pressButton(*find("story/tatsch"));
        until([&] { return shellRestsOn(322); }, 400, "the main menu");
        pressButton(*find("interact"));
        until([&] { return shellRestsOn(401); }, 400, "the map");
        until([&] { return layer().currentFrame() == 2; }, 100, "the map waiting for the player");
        settle();
    }
    // Presses up or down (the first press may only show the focus) until the map rests at
    // `target`.
    void walkTo(int target) {
        for (int presses = 0; stop() != target; ++presses) {
            ASSERT_LT(presses, 12) << "the keys never brought the map from stop " << stop() << " to stop " << target;
            press(target > stop() ? "up" : "down");
            settle();
            ASSERT_FALSE(HasFatalFailure());
        }
        // The stop's own button is on the screen for the focus to take.
        auto n = names();
        EXPECT_NE(std::find(n.begin(), n.end(), kStopButton[target]), n.end());
    }
    // Presses past the end the way `dir` points: the map stays where it is.
    void pressPast(const char* dir) {
        const int at = stop();
        for (int i = 0; i < 3; ++i) {
            press(dir);
            settle();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(stop(), at) << dir << " past the last open stop moved the map";
        }
        auto n = names();
        if (at < GetParam().open) {
            EXPECT_NE(std::find(n.begin(), n.end(), kStopButton[at]), n.end()) << "its button is there to press";
        }
    }
};

TEST_P(MapByKeys, EveryOpenStopIsReachedFromEveryOtherAndTheKeysStopAtTheEnds) {
    toTheMap();
    ASSERT_FALSE(HasFatalFailure());
    const int open = GetParam().open;
    ASSERT_EQ(stop(), 0);
    pressPast("down");
    ASSERT_FALSE(HasFatalFailure());
    for (int from = 0; from < open; ++from)
        for (int to = 0; to < open; ++to) {
            if (to == from) continue;
            SCOPED_TRACE("from stop " + std::to_string(from) + " to stop " + std::to_string(to));
            walkTo(from);
            ASSERT_FALSE(HasFatalFailure());
            walkTo(to);
            ASSERT_FALSE(HasFatalFailure());
        }
    walkTo(open - 1);
    ASSERT_FALSE(HasFatalFailure());
    pressPast("up");
    ASSERT_FALSE(HasFatalFailure());
    if (const char* dir = std::getenv("WM_MAP_SHOTS"))
        screenshot(std::string(dir) + "/map_keys_past_the_last_stop_" + std::to_string(GetParam().score) + ".png");
    // The level there is still chosen by the keys.
    pressButton(shown(kStopButton[open - 1]));
    until([&] { return layer().currentLabel() == "zoomin" || layer().currentFrame() > 2; }, 60, "the flight");
}

// A map dragged by hand past the open stops, under the clouds: the keys bring it back down to
// every open stop, and up it goes no further.
TEST_P(MapByKeys, FromAStopUnderTheCloudsTheKeysComeBack) {
    const int open = GetParam().open;
    if (open >= 5) GTEST_SKIP() << "every stop is open";
    toTheMap();
    ASSERT_FALSE(HasFatalFailure());
    walkTo(open - 1);
    ASSERT_FALSE(HasFatalFailure());
    // The finger drags the map on, up the world.
    for (int drags = 0; stop() != open; ++drags) {
        ASSERT_LT(drags, 3);
        drag({300, 250}, {300, 500});
        settle();
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_EQ(stop(), open) << "a locked stop";
    EXPECT_TRUE(names().empty()) << "no button shows under the clouds";
    pressPast("up");
    ASSERT_FALSE(HasFatalFailure());
    walkTo(0);
    ASSERT_FALSE(HasFatalFailure());
}

INSTANTIATE_TEST_SUITE_P(Scores, MapByKeys,
                         ::testing::Values(MapCase{false, 0, 1}, MapCase{false, 3, 3}, MapCase{false, 6, 5},
                                           MapCase{true, 3, 3}, MapCase{true, 5, 5}),
                         [](const ::testing::TestParamInfo<MapCase>& p) {
                             return std::string(p.param.pad ? "Gamepad" : "Keyboard") + "_score" +
                                    std::to_string(p.param.score);
                         });

// The pointer at the screen's edge shows the way to the next level's button; a tap on it goes
// that way, a stop a tap.
class MapPointers : public KeysFixture {};

TEST_F(MapPointers, ATapOnTheEdgesPointerScrollsTowardsTheNextLevel) {
    seedScore(3);
    ASSERT_FALSE(HasFatalFailure());
    boot();
    playToMap();
    ASSERT_FALSE(HasFatalFailure());
    Clip& layer = *find("map/maponly");
    Clip& up = *find("map/wegweiser_oben");
    Clip& down = *find("map/wegweiser_unten");
    auto rest = [&] {
        double y = layer.y();
        for (int still = 0, waited = 0; still < 5 && waited < 300; ++still, ++waited) {
            tick();
            if (layer.y() != y) still = -1, y = layer.y();
        }
    };
    rest();
    ASSERT_TRUE(up.visible()) << "the next level (the river woods) lies up the map";
    tap(up);
    rest();
    EXPECT_EQ(layer.y(), kStopY[1]);
    tap(up);
    rest();
    EXPECT_EQ(layer.y(), kStopY[2]);
    EXPECT_FALSE(up.visible());
    // Dragged on past it by hand, the pointer at the bottom leads back.
    drag({300, 250}, {300, 500});
    rest();
    ASSERT_EQ(layer.y(), kStopY[3]);
    ASSERT_TRUE(down.visible());
    tap(down);
    rest();
    EXPECT_EQ(layer.y(), kStopY[2]);
    EXPECT_FALSE(down.visible());
}

}  // namespace
