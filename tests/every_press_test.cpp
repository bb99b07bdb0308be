// Every press counts: a key or pad button tapped between two ticks acts on the next tick, and a
// use press made while the pickaxe still swings is kept for the next blow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys_fixture.h"

using namespace wm;
using namespace wm::testing;

namespace {

// ---- quick taps of the keys and the pad's buttons ------------------------------------------

// How a press comes between the ticks.
enum class Timing {
    OneTick,    // down and up before the same tick: a light tap
    NextTick,   // down before one tick, up before the next
    Held,       // down for a few ticks
};

struct QuickCase {
    const char* control;
    Timing timing;
};

class QuickTaps : public KeysFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        hands = GetParam() == 0 ? Hands::Keys : Hands::Pad;
    }
    void pressWith(const std::string& control, Timing t) {
        button(true, control);
        if (t == Timing::NextTick) tick();
        if (t == Timing::Held) tick(4);
        button(false, control);
        tick();
    }
    void standBesideTheWood() {
        walkAlong(true, wrapper("holz").x() - 60);
        walkAlong(false, wrapper("holz").y());
        until([&] { return touchArea("holz").visible(); }, 30, "the wood in reach");
    }
};

TEST_P(QuickTaps, APressThatCameAndWentBetweenTwoTicksActs) {
    enterLevel("tutorial");
    ASSERT_FALSE(HasFatalFailure());
    Clip& menu = *find("home_btn");
    const QuickCase cases[] = {
        {"use", Timing::OneTick},  {"use", Timing::NextTick},  {"use", Timing::Held},
        {"jump", Timing::OneTick}, {"jump", Timing::NextTick}, {"jump", Timing::Held},
        {"menu", Timing::OneTick}, {"menu", Timing::NextTick}, {"menu", Timing::Held},
    };
    for (const QuickCase& c : cases) {
        const std::string control = c.control;
        SCOPED_TRACE(control + (c.timing == Timing::OneTick ? ", down and up on one tick"
                                : c.timing == Timing::NextTick ? ", down and up on the next"
                                                               : ", held"));
        if (control == "use") {
            standBesideTheWood();
            ASSERT_FALSE(HasFatalFailure());
            pressWith("use", c.timing);
            until([&] { return carryable("holz").currentFrame() == 16; }, 40, "the wood picked up");
            putDown("holz");
        } else if (control == "jump") {
            until([&] { return controlsFree(); }, 30, "the controls");
            pressWith("jump", c.timing);
            until([&] { return state("charaspringen") == "ja"; }, 20, "the jump");
            until([&] { return state("charaspringen") == "nein" && state("charabewegung") == "stehen"; }, 80,
                  "the landing");
        } else {
            until([&] { return menu.currentFrame() == 1 && !menu.isPlaying(); }, 120, "the menu button at rest");
            pressWith("menu", c.timing);
            until([&] { return menu.currentFrame() == 90; }, 120, "the menu to open");
            pressWith("menu", Timing::Held);
            until([&] { return menu.currentFrame() == 1 && !menu.isPlaying(); }, 120, "the menu to close");
        }
        ASSERT_FALSE(HasFatalFailure());
        tick(5);
    }
    EXPECT_FALSE(stage().pointerIsDown()) << "no finger is left on the glass";
}

INSTANTIATE_TEST_SUITE_P(KeysAndPad, QuickTaps, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 0 ? "Keyboard" : "Gamepad"; });

// ---- use presses while the pickaxe swings ---------------------------------------------------

class StrikesByKeys : public KeysFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        hands = GetParam() == 0 ? Hands::Keys : Hands::Pad;
    }
    // Presses the use button `presses` times, `apart` ticks apart, wherever the swing is.
    void pressEvery(int presses, int apart) {
        for (int i = 0; i < presses; ++i) {
            button(true, "use");
            tick(2);
            button(false, "use");
            tick(apart - 2);
        }
    }
};

// A player who presses every 2.6 seconds presses during the swings: each press is kept for the
// next blow, so four presses split the boulder and three fell the fir.
TEST_P(StrikesByKeys, EachPressDuringASwingGivesTheNextBlow) {
    enterWithScore("map4", 4);
    ASSERT_FALSE(HasFatalFailure());
    mendTheIceBridge();
    ASSERT_FALSE(HasFatalFailure());
    crossTheIceBridge();
    ASSERT_FALSE(HasFatalFailure());
    pickUp("hacke");
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, map4_layout::kLaneY);
    walkUpTo("fels1");
    ASSERT_FALSE(HasFatalFailure());
    pressEvery(4, 78);
    until([&] { return obstacle("fels1").num("stadium") == 5; }, 400, "four blows to split the boulder");
    until([&] { return carryable("hacke").currentFrame() == 2 && controlsFree(); }, 100, "the pickaxe to lie");
    tick(30);
    EXPECT_EQ(carryable("hacke").currentFrame(), 2) << "no press was left over to pick the pickaxe up";

    pickUp("hacke", wrapper("hacke").x() > x() ? -60 : 60);
    ASSERT_FALSE(HasFatalFailure());
    walkAlong(false, map4_layout::kLaneY);
    walkUpTo("baum_faellen1");
    ASSERT_FALSE(HasFatalFailure());
    pressEvery(3, 78);
    until([&] { return obstacle("baum_faellen1").currentLabel() == "gefallen"; }, 600, "three blows to fell the fir");
    tick(30);
    EXPECT_EQ(state("charatraegt"), "apfelgelb") << "no press was left over to put the pickaxe down";
}

INSTANTIATE_TEST_SUITE_P(KeysAndPad, StrikesByKeys, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 0 ? "Keyboard" : "Gamepad"; });

}  // namespace
