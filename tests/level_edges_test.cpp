// Every level holds the character in: from its start, a long walk up, down or back ends inside
// the level's edges with the character still on its feet, and so does the fastest movement the
// controls allow, tried at each edge and corner. (The way on, to the right, is the level's route
// and is played by each level's walkthrough; the far edges are tried where the route ends, and
// there no jump leaves the character inside or behind the recipient.) The start is where a fall
// comes back to until another respawn point is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

struct Box {
    double left, top, right, bottom;
};

struct Edges {
    const char* level;
    int score;                   // the progress that unlocks it
    double startX, startY;
    Box ground;                  // the walkable ground, between the walls' inner edges
};

const Edges kLevels[] = {
    {"tutorial", 0, tutorial_layout::kStartX, tutorial_layout::kStartY, {0, 480, 3300, 690}},
    {"mountains1", 2, mountains1_layout::kStartX, mountains1_layout::kStartY, {80, 455, 3350, 750}},
    {"map3", 3, map3_layout::kStartX, map3_layout::kStartY, {80, 455, 3990, 750}},
    {"map4", 4, 0, 0, {-300, -130, 6850, 170}},
    {"map5", 5, 0, 0, {-300, -130, 5750, 170}},
};

// How far past the walkable ground the character may get while a wall pushes it back: the
// walls' depth. A walk comes to rest within a few steps of the ground's edge.
constexpr double kWallDepth = 160;
constexpr double kRestMargin = 60;

inline constexpr Stick kUpLeft{"obenlinks", -90, -90};
inline constexpr Stick kDownLeft{"untenlinks", -90, 90};
inline constexpr Stick kUpRight{"obenrechts", 90, -90};
inline constexpr Stick kDownRight{"untenrechts", 90, 90};
inline constexpr Stick kCentre{"nichts", 0, 0};

class LevelEdges : public LevelRoutes, public ::testing::WithParamInterface<Edges> {
protected:
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }

    // Ticks, keeping the farthest the character got each way.
    void watch(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            tick();
            reached.left = std::min(reached.left, x());
            reached.right = std::max(reached.right, x());
            reached.top = std::min(reached.top, y());
            reached.bottom = std::max(reached.bottom, y());
        }
    }

    // The fastest the controls move the messenger: the spring charged fully and kept charged by
    // sliding the finger off it, then a walk whose finger slides onto the spring and lets go
    // there. The jump starts and the walk goes on under it (the stick stays pushed), walk step
    // and jump step together each tick.
    void leapWhileWalking(const Stick& s, int walkFirst) {
        auto spring = pointOn(at("steuerungoben"));
        ASSERT_TRUE(spring) << "the spring cannot be pressed";
        const Point aside{spring->x - 300, spring->y - 250};   // the sky, away from the controls
        stage().pointerDown(spring->x, spring->y);
        watch(80);   // the full charge
        stage().pointerMove(aside.x, aside.y);
        watch(1);
        stage().pointerUp(aside.x, aside.y);
        watch(2);
        ASSERT_EQ(level().num("sprunggeschwindigkeit"), 10) << "sliding off keeps the charge";
        Point c = stickCentre();
        stage().pointerDown(c.x, c.y);
        watch(1);
        stage().pointerMove(c.x + s.dx, c.y + s.dy);
        watch(walkFirst);
        stage().pointerMove(spring->x, spring->y);
        watch(1);
        stage().pointerUp(spring->x, spring->y);
        watch(2);
        ASSERT_EQ(state("charaspringen"), "ja") << "letting go on the spring jumps";
        watch(110);   // the jump, and the walk that goes on after it
    }

    // Tries the move again and again towards one edge or corner, each time from where the last
    // one left the character and a tick later in the walls' nine-tick loop; then stops the walk
    // and lets the walls' pushes settle.
    void tryToLeave(const Stick& s) {
        const Box& g = GetParam().ground;
        SCOPED_TRACE(s.direction);
        reached = {x(), y(), x(), y()};
        for (int phase = 0; phase < 9 && !HasFatalFailure(); ++phase) leapWhileWalking(s, 6 + phase);
        if (HasFatalFailure()) return;
        walk(kCentre, 1);   // a tap on the stick ends the walk
        watch(60);
        EXPECT_GE(reached.left, g.left - kWallDepth);
        EXPECT_LE(reached.right, g.right + kWallDepth);
        EXPECT_GE(reached.top, g.top - kWallDepth);
        EXPECT_LE(reached.bottom, g.bottom + kWallDepth);
        EXPECT_GT(x(), g.left - kRestMargin);
        EXPECT_LT(x(), g.right + kRestMargin);
        EXPECT_GT(y(), g.top - kRestMargin);
        EXPECT_LT(y(), g.bottom + kRestMargin);
        EXPECT_EQ(state("charazustand"), "anland");
        EXPECT_FALSE(fell());
        EXPECT_EQ(shadow().x(), x());
        EXPECT_EQ(shadow().y(), y());
    }

    Box reached{};
};

TEST_P(LevelEdges, LongWalksEndWithinTheLevelsEdges) {
    const Edges& e = GetParam();
    enterWithScore(e.level, e.score);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NEAR(x(), e.startX, 1);
    EXPECT_NEAR(y(), e.startY, 1);
    EXPECT_TRUE(chara().visible());
    // A fall before any other respawn point (one jumped over, say) puts the character back here.
    EXPECT_EQ(level().num("respawnx"), e.startX);
    EXPECT_EQ(level().num("respawny"), e.startY);
    for (const Stick& s : {kUp, kDown, kLeft}) {
        SCOPED_TRACE(s.direction);
        // Long enough to carry the character far past the edge it heads for.
        walk(s, 150);
        tick(30);   // the walls' pushes settle
        EXPECT_GT(y(), e.ground.top - kRestMargin);
        EXPECT_LT(y(), e.ground.bottom + kRestMargin);
        EXPECT_GT(x(), e.ground.left - kRestMargin);
        EXPECT_EQ(state("charazustand"), "anland");
    }
}

// The walls along the ground's edges: each at least kWallDepth deep, and together they cover
// every edge past both its ends, so the corners are closed too.
TEST_P(LevelEdges, OuterWallsAreDeepAndCloseTheCorners) {
    const Edges& e = GetParam();
    enterWithScore(e.level, e.score);
    ASSERT_FALSE(HasFatalFailure());
    Clip& world = at("appcam/app");
    struct Side {
        const char* wallClass;
        bool vertical;   // a left or right wall, covering the edge along y
    };
    const Box& g = e.ground;
    for (const Side& side : {Side{"linkswand_77", true}, Side{"rechtswand_71", true}, Side{"obenwand_73", false},
                             Side{"untenwand_75", false}}) {
        SCOPED_TRACE(side.wallClass);
        std::vector<std::pair<double, double>> spans;   // along the edge
        for (const ClipPtr& c : world.children()) {
            if (!c || c->className() != side.wallClass) continue;
            Rect b = c->boundsIn(&world);
            // Only the walls on the ground's edge; others close off things inside the level.
            double inner = side.wallClass == std::string("linkswand_77")    ? b.x + b.w - g.left
                           : side.wallClass == std::string("rechtswand_71") ? b.x - g.right
                           : side.wallClass == std::string("obenwand_73")   ? b.y + b.h - g.top
                                                                            : b.y - g.bottom;
            if (std::abs(inner) > 1) continue;
            EXPECT_GE(side.vertical ? b.w : b.h, kWallDepth) << c->path();
            spans.push_back(side.vertical ? std::pair{b.y, b.y + b.h} : std::pair{b.x, b.x + b.w});
        }
        ASSERT_FALSE(spans.empty()) << "no wall on this edge";
        std::sort(spans.begin(), spans.end());
        double from = side.vertical ? g.top - kWallDepth : g.left - kWallDepth;
        double to = side.vertical ? g.bottom + kWallDepth : g.right + kWallDepth;
        double covered = spans.front().first;
        EXPECT_LE(covered, from) << "the edge's first end is open";
        for (const auto& [a, b] : spans) {
            EXPECT_LE(a, covered) << "a gap along the edge at " << covered;
            covered = std::max(covered, b);
        }
        EXPECT_GE(covered, to) << "the edge's last end is open";
    }
}

// From the start: the left edge and its corners, and the upper and lower edges.
TEST_P(LevelEdges, TheFastestMoveNeverLeavesTheLevelNearItsStart) {
    const Edges& e = GetParam();
    enterWithScore(e.level, e.score);
    ASSERT_FALSE(HasFatalFailure());
    for (const Stick& s : {kLeft, kUp, kDown, kUpLeft, kDownLeft}) {
        tryToLeave(s);
        if (HasFatalFailure()) return;
    }
}

// Where the route ends: the right edge and its corners (the leap passes over the recipient), and
// the upper and lower edges there.
TEST_P(LevelEdges, TheFastestMoveNeverLeavesTheLevelAtItsFarEnd) {
    const Edges& e = GetParam();
    enterWithScore(e.level, e.score);
    ASSERT_FALSE(HasFatalFailure());
    route(e.level);
    ASSERT_FALSE(HasFatalFailure());
    for (const Stick& s : {kRight, kUpRight, kDownRight, kUp, kDown}) {
        tryToLeave(s);
        if (HasFatalFailure()) return;
    }
}

// However the messenger jumps at the recipient, with any charge, from near or farther back, or
// with the walk going on under the jump, it comes to rest in front of the recipient's figure,
// never inside it or behind it. (In the air the shadow has no area, so nothing stops the flight
// itself.)
TEST_P(LevelEdges, NoJumpEndsInsideOrBehindTheRecipient) {
    const Edges& e = GetParam();
    enterWithScore(e.level, e.score);
    ASSERT_FALSE(HasFatalFailure());
    route(e.level);
    ASSERT_FALSE(HasFatalFailure());
    Clip& recipient = at("appcam/app/empfanger");
    constexpr double kShadowHalf = 44, kFigureHalf = 70;
    struct Try {
        const char* what;
        Stick back;        // a walk away first, to come down farther on
        int backTicks;
        int held;          // the spring held this long (0: the leap with the walk going on)
        Stick towards;     // the direction of the jump
    };
    const Try tries[] = {
        {"a quick hop from close by", kLeft, 0, 5, kRight},
        {"a full jump from close by", kLeft, 0, 80, kRight},
        {"a full jump that comes down on the figure", kLeft, 60, 80, kRight},
        {"a full jump half way past it", kLeft, 45, 80, kRight},
        {"a diagonal full jump", kLeft, 20, 80, kUpRight},
        {"the leap with the walk going on", kLeft, 40, 0, kRight},
    };
    for (const Try& t : tries) {
        SCOPED_TRACE(t.what);
        walk(kRight, 60);   // up to the recipient
        if (t.backTicks) walk(t.back, t.backTicks);
        if (t.held) {
            walk(t.towards, 2);   // faces the way to jump
            jump(t.held);
        } else {
            leapWhileWalking(t.towards, 6);
            walk(kCentre, 1);
        }
        if (HasFatalFailure()) return;
        tick(90);   // whatever pushes the character back has done so
        EXPECT_LE(x() + kShadowHalf, recipient.x() - kFigureHalf + 10) << "rests at " << x() << " by the recipient at "
                                                                       << recipient.x();
        EXPECT_EQ(state("charazustand"), "anland");
        EXPECT_FALSE(fell());
    }
}

std::string levelName(const ::testing::TestParamInfo<Edges>& level) { return level.param.level; }
void PrintTo(const Edges& e, std::ostream* os) { *os << e.level; }

INSTANTIATE_TEST_SUITE_P(Levels, LevelEdges, ::testing::ValuesIn(kLevels), levelName);

}  // namespace
