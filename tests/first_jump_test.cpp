// The first jump as a new player meets it in the tutorial: a short press clears the first chasm
// from anywhere near its lip, the spring shows how far the jump will go while it charges, a fall
// tells the player to hold the spring longer, and the help's jump page shows the spring itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "level_routes.h"
#include "runtime/content.h"

using namespace wm;
using namespace wm::testing;
using namespace wm::testing::tutorial_layout;

namespace {

struct ShortPress {
    int before;   // how far before the lip the player stops, px
    int held;     // ticks the spring is held: a tap, a third of a second, a second
};

const ShortPress kShortPresses[] = {
    {20, 3}, {20, 30}, {80, 9}, {80, 30}, {140, 9}, {140, 30},
};

class FirstChasm : public LevelRoutes, public ::testing::WithParamInterface<ShortPress> {};

TEST_P(FirstChasm, AShortPressClearsIt) {
    const ShortPress& p = GetParam();
    enterLevel("tutorial");
    ASSERT_FALSE(HasFatalFailure());
    walkUntil(kRight, [&] { return shadow().x() + kShadowHalf >= kChasmLeft - p.before; }, 600, "the chasm");
    ASSERT_LT(shadow().x() + kShadowHalf, kChasmLeft) << "walked into the chasm";
    jump(p.held);
    EXPECT_EQ(level().num("sprunggeschwindigkeit"), 5) << "a short press";
    EXPECT_TRUE(staysUp(40)) << "fell in, coming down at " << x();
    EXPECT_GT(shadow().x() + kShadowHalf, kChasmRight) << "came down short of the far lip";
}

std::string pressName(const ::testing::TestParamInfo<ShortPress>& p) {
    return "from" + std::to_string(p.param.before) + "pxHeld" + std::to_string(p.param.held) + "Ticks";
}

void PrintTo(const ShortPress& p, std::ostream* os) {
    *os << p.before << " px before the lip, held " << p.held << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Tutorial, FirstChasm, ::testing::ValuesIn(kShortPresses), pressName);

class FirstJump : public LevelRoutes {
protected:
    void SetUp() override {
        LevelRoutes::SetUp();
        enterLevel("tutorial");
    }
};

// The arc over the spring is as long as the jump it promises: it grows with each step of the
// charge in proportion to the jump's speed, and goes when the charge fizzles out.
TEST_F(FirstJump, TheSpringShowsHowFarTheJumpWillGoWhileItCharges) {
    Clip& spring = at("steuerungoben");
    auto p = pointOn(spring);
    ASSERT_TRUE(p);
    stage().pointerDown(p->x, p->y);
    std::map<double, double> reach;   // the arc's width on the screen by the jump's speed
    for (int t = 0; t < 160; ++t) {
        tick();
        double speed = level().num("sprunggeschwindigkeit");
        Clip* charge = spring.child("ladung");
        Clip* arc = charge ? charge->child("weite") : nullptr;
        double width = arc && arc->visible() && arc->alpha() > 0 ? arc->stageBounds().w : 0;
        if (speed == 0) {
            EXPECT_EQ(width, 0) << "a fizzled charge promises no jump, tick " << t;
            continue;
        }
        auto [it, first] = reach.emplace(speed, width);
        if (!first) {
            EXPECT_NEAR(width, it->second, 0.5) << "the arc holds still within a step, tick " << t;
        }
    }
    stage().pointerUp(p->x, p->y);
    ASSERT_EQ(reach.size(), 6u) << "every speed from 5 to 10 was reached";
    const double perSpeed = reach.at(5) / 5;
    EXPECT_GT(perSpeed, 10) << "the arc is plain to see";
    for (const auto& [speed, width] : reach) EXPECT_NEAR(width / speed, perSpeed, 0.01 * perSpeed) << speed;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST_F(FirstJump, AFallIntoTheChasmSaysToHoldTheSpringLonger) {
    walkUntil(kRight, [&] { return at("gameover").child("karte") != nullptr; }, 600, "the fall's card");
    const Symbol* card = at("gameover").child("karte")->symbol();
    ASSERT_NE(card, nullptr);
    std::string said;
    for (const Art& a : card->art)
        if (a.kind == ArtKind::Text) said += a.text;
    EXPECT_NE(lower(said).find("hold the spring longer"), std::string::npos) << said;
}

// The pieces a symbol draws on one frame: their kind and picture or colour.
std::vector<std::tuple<ArtKind, std::string>> pieces(const Symbol& s, int frame) {
    std::vector<std::tuple<ArtKind, std::string>> out;
    for (const Art& a : s.art)
        if (a.holds(frame) && a.kind != ArtKind::Text) out.emplace_back(a.kind, a.kind == ArtKind::Svg ? a.file : a.color);
    return out;
}

const Symbol* symbolOfClass(const Movie& m, const std::string& className) {
    for (const auto& [name, s] : m.symbols)
        if (s->className == className) return s.get();
    return nullptr;
}

TEST(HelpJumpPage, ShowsTheSpringButtonAsTheLevelsDrawIt) {
    LoadResult level = loadMovie(WM_SOURCE_DIR "/content", "tutorial");
    LoadResult shell = loadMovie(WM_SOURCE_DIR "/content", "shell");
    ASSERT_TRUE(level.movie && shell.movie) << level.error << shell.error;
    const Symbol* button = symbolOfClass(*level.movie, "Sprungfeder_btn_178");
    const Symbol* help = symbolOfClass(*shell.movie, "tutorial_112");
    ASSERT_TRUE(button && help);
    const Placement* pages = help->placementNamed("text");
    ASSERT_TRUE(pages && pages->symbol);
    const int jumpPage = 2;   // page k on frame k
    auto page = pieces(*pages->symbol, jumpPage);
    auto ready = pieces(*button, button->labelFrame("aktiv"));
    ASSERT_FALSE(ready.empty());
    for (const auto& piece : ready)
        EXPECT_NE(std::find(page.begin(), page.end(), piece), page.end())
            << "the jump page lacks the button's " << std::get<1>(piece);
}

}  // namespace
