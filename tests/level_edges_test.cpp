// Every level holds the character in: from its start, a long walk up, down or back ends inside
// the level's edges with the character still on its feet (the way on, to the right, is the
// level's route and is played by each level's walkthrough). The start is where a fall comes back
// to until another respawn point is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

struct Edges {
    const char* level;
    int score;                   // the progress that unlocks it
    double startX, startY;
    double top, bottom, left;    // what the character's feet never pass
};

const Edges kLevels[] = {
    {"tutorial", 0, tutorial_layout::kStartX, tutorial_layout::kStartY, 430, 740, -60},
    {"mountains1", 2, mountains1_layout::kStartX, mountains1_layout::kStartY, 440, 760, 40},
    {"map3", 3, map3_layout::kStartX, map3_layout::kStartY, 440, 760, 40},
    {"map4", 4, 0, 0, -130, 170, -300},
    {"map5", 5, 0, 0, -130, 170, -300},
};

class LevelEdges : public LevelRoutes, public ::testing::WithParamInterface<Edges> {
protected:
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }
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
    struct Walk {
        Stick stick;
        const char* edge;
    };
    for (const Walk& w : {Walk{kUp, "top"}, Walk{kDown, "bottom"}, Walk{kLeft, "left"}}) {
        SCOPED_TRACE(w.edge);
        // Long enough to carry the character far past the edge it heads for.
        walk(w.stick, 150);
        tick(30);   // the walls' pushes settle
        EXPECT_GT(y(), e.top);
        EXPECT_LT(y(), e.bottom);
        EXPECT_GT(x(), e.left);
        EXPECT_EQ(state("charazustand"), "anland");
    }
}

std::string levelName(const ::testing::TestParamInfo<Edges>& level) { return level.param.level; }

INSTANTIATE_TEST_SUITE_P(Levels, LevelEdges, ::testing::ValuesIn(kLevels), levelName);

}  // namespace
