// The soak's check that a level can still be won (tools/winnable.h), on the shipped levels: each
// as it starts can be won, and each way of losing what its route needs is named, while what
// the route itself uses up is not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "level_routes.h"
#include "param_names.h"
#include "tools/winnable.h"

using namespace wm;
using namespace wm::testing;

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class Winnable : public LevelRoutes {
public:
    // A child of the level's world, for the cases to move about.
    Clip& inWorld(const std::string& name) { return at("appcam/app/" + name); }

protected:
    std::vector<std::string> blockers() { return winnable::blockers(level()); }
};

struct Case {
    const char* level;
    const char* what;
    std::function<void(Winnable&)> change;
    const char* named;   // words the report must hold; null: still winnable
};
std::string describe(const Case& c) { return std::string(c.level) + " " + c.what; }
void PrintTo(const Case& c, std::ostream* os) { *os << describe(c); }

class WinnableCase : public Winnable, public ::testing::WithParamInterface<Case> {};

void move(Winnable& t, const std::string& name, double x, double y) { t.inWorld(name).setPosition(x, y); }

TEST_P(WinnableCase, IsNamedOrNot) {
    const Case& c = GetParam();
    enterLevel(c.level);
    ASSERT_FALSE(HasFatalFailure());
    if (c.change) c.change(*this);
    tick();
    std::vector<std::string> why = blockers();
    if (!c.named) {
        EXPECT_TRUE(why.empty()) << joined(why);
    } else {
        EXPECT_NE(joined(why).find(c.named), std::string::npos) << "reported:\n" << joined(why);
    }
}

const Case kCases[] = {
    {"tutorial", "as it starts", nullptr, nullptr},
    {"mountains1", "as it starts", nullptr, nullptr},
    {"map3", "as it starts", nullptr, nullptr},
    {"map4", "as it starts", nullptr, nullptr},
    {"map5", "as it starts", nullptr, nullptr},
    // Beside the pass, on the lane between the pig's walls: still open ground.
    {"mountains1", "with an apple put down by the pig", [](Winnable& t) { move(t, "frucht1", 1700, 610); }, nullptr},
    {"mountains1", "with an apple inside the left outer wall",
     [](Winnable& t) { move(t, "frucht1", -300, 600); }, "frucht1 (for schwein) cannot be reached"},
    {"mountains1", "with an apple beyond the right outer wall",
     [](Winnable& t) { move(t, "frucht2", 3700, 600); }, "frucht2 (for schwein) cannot be reached"},
    {"mountains1", "with an apple gone out of play uneaten",
     [](Winnable& t) { move(t, "frucht2", 1500, -1500); }, "schwein waits for 2 more, only 1 left"},
    {"map3", "with wood in the middle of the river",
     [](Winnable& t) { move(t, "objekt1", 2790, 600); }, "objekt1 (for biber_ziel) cannot be reached"},
    {"map4", "with the pickaxe below the lower edge",
     [](Winnable& t) { move(t, "hacke", 3000, 500); }, "hacke (to clear fels1) cannot be reached"},
    {"map4", "with the pickaxe out of play",
     [](Winnable& t) { move(t, "hacke", 3000, -2000); }, "fels1 stands in the way and nothing left in play clears it"},
    {"map5", "with the recipient out of play",
     [](Winnable& t) { t.inWorld("empfanger").setY(-3000); }, "the recipient is gone"},
};
INSTANTIATE_TEST_SUITE_P(Levels, WinnableCase, ::testing::ValuesIn(kCases), wmtest::ByDescription());

// What the way through uses up is not missed: the pig has eaten both apples, which are out of
// play, and the pass is open.
TEST_F(Winnable, ApplesThePigHasEatenAreNotMissed) {
    enterLevel("mountains1");
    feedThePigTwice();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(wrapper("frucht1").y(), -1000);
    std::vector<std::string> why = blockers();
    EXPECT_TRUE(why.empty()) << joined(why);
}

// Wood carried into the river lies in the water while the game-over card waits; only "go on"
// puts it back beside the character. The soak's settling presses on before it judges, rather
// than take the wood for lost.
TEST_F(Winnable, AFallWithWoodInTheHandsIsJudgedOnceTheCardIsPressedOn) {
    using namespace map3_layout;
    enterLevel("map3");
    crossTheStream();
    pickUp("objekt1");
    walkAlong(false, kTrunkY);
    walkRightTo(kRiverLeft - kShadowHalf - 40);
    ASSERT_FALSE(HasFatalFailure());
    jump(kFull);   // far out over the water, which is too wide for any jump
    Clip& over = at("gameover");
    until([&] { return over.isPlaying(); }, 200, "the fall into the river");
    until([&] { return over.currentFrame() > 1 && !over.isPlaying(); }, 400, "the card to wait for its button");
    ASSERT_NE(joined(blockers()).find("objekt1 (for biber_ziel) cannot be reached"), std::string::npos)
        << "the wood is not in the water while the card waits";

    Clip* settled = winnable::settle(*game, [&] { tick(); }, 600);
    ASSERT_NE(settled, nullptr) << "did not settle";
    EXPECT_EQ(settled, &level());
    EXPECT_TRUE(blockers().empty()) << joined(blockers());
}

// A character deep inside the right outer wall has no open ground to walk from: it reaches
// nothing, rather than everything beyond the wall.
TEST_F(Winnable, ACharacterDeepInAWallReachesNothing) {
    enterLevel("mountains1");
    shadow().setPosition(3450, 600);
    std::string why = joined(blockers());
    EXPECT_NE(why.find("the character stands shut in a wall"), std::string::npos) << why;
    EXPECT_NE(why.find("frucht1 (for schwein) cannot be reached"), std::string::npos) << why;
}

}  // namespace
