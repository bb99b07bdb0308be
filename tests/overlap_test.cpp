// Stage bounds (own art plus every descendant, hidden ones too) and the overlap test built on them.
#include <optional>
#include <string>

#include "tests/engine_test_support.h"

namespace wmtest {
namespace {

using wm::Clip;
using wm::Rect;

// Checks the rectangles the engine reports for clips, and the overlap test that compares them.
// Most cases are table rows: make() turns a Body into a live clip, with at most one child, the
// test compares the result, and the clip is retired before the next row. The remaining tests
// change the clips by hand and measure again after each change, so their steps depend on the order
// they stand in.
class ClipBounds : public EngineTest {
protected:
    void SetUp() override {
        box(sym("box10", 1), {0, 0, 10, 10});
        box(sym("tall", 1), {0, 0, 10, 20});
        box(sym("bar", 1), {0, 0, 100, 10});
        box(sym("dot", 1), {0, 0, 1, 1});
        // Has no art of its own, so its bounds can come only from its children.
        sym("holder", 1);
    }

    struct Child {
        const char* symbol;
        double x, y;
        bool visible;
    };
    // Rows leave trailing fields out to get an unscaled, unturned, visible clip without a child.
    struct Body {
        const char* symbol;
        double x, y;
        double sx = 1, sy = 1, rot = 0;
        bool visible = true;
        std::optional<Child> child = std::nullopt;
    };
    // The child is spawned inside the clip, so its x and y are in the clip's coordinates and take
    // on its scale: at 20 in a holder scaled by 0.5 it lies 10 stage pixels from the holder's
    // origin.
    Clip& make(const Body& b, const std::string& name) {
        Clip& c = spawn(stage->root(), b.symbol, name, b.x, b.y);
        c.setScaleX(b.sx);
        c.setScaleY(b.sy);
        c.setRotation(b.rot);
        c.setVisible(b.visible);
        if (b.child) spawn(c, b.child->symbol, name + "_child", b.child->x, b.child->y).setVisible(b.child->visible);
        return c;
    }
    // A tolerance is needed because a quarter turn goes through sine and cosine, which leave tiny
    // rounding errors.
    static void expectRect(const Rect& got, const Rect& want) {
        EXPECT_NEAR(got.x, want.x, 1e-9);
        EXPECT_NEAR(got.y, want.y, 1e-9);
        EXPECT_NEAR(got.w, want.w, 1e-9);
        EXPECT_NEAR(got.h, want.h, 1e-9);
    }
};

TEST_F(ClipBounds, StageBoundsCoverOwnArtAndEveryDescendant) {
    struct Case {
        const char* what;
        Body body;
        Rect want;
    };
    // For the quarter turn, the box doubled to 20 by 20 swings to the left of its origin, so it
    // covers x 80 to 100. In the scaled container the child starts at 10 + 0.5 * 20 = 20 and its
    // 10 pixels shrink to 5.
    const Case cases[] = {
        {"moved", {"box10", 100, 100}, {100, 100, 10, 10}},
        {"scaled and turned a quarter", {"box10", 100, 100, 2, 2, 90}, {80, 100, 20, 20}},
        {"mirrored", {"box10", 100, 100, -1, 1}, {90, 100, 10, 10}},
        {"with a hidden child", {"box10", 100, 100, 1, 1, 0, true, Child{"box10", 50, 0, false}}, {100, 100, 60, 10}},
        {"a hidden clip", {"box10", 100, 100, 1, 1, 0, false, Child{"box10", 0, 50, true}}, {100, 100, 10, 60}},
        {"child inside a scaled container", {"holder", 10, 20, 0.5, 0.5, 0, true, Child{"box10", 20, 0, true}}, {20, 20, 5, 5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip& c = make(k.body, "c");
        expectRect(c.stageBounds(), k.want);
        retire(c);
    }
}

TEST_F(ClipBounds, WidthAndHeightAreBoundsInTheParentAndSettingThemScales) {
    Clip& c = spawn(stage->root(), "tall", "c", 0, 0);
    c.setScaleX(2);
    c.setScaleY(3);
    EXPECT_NEAR(c.width(), 20, 1e-9);
    EXPECT_NEAR(c.height(), 60, 1e-9);
    // The art is 10 wide, so a width of 50 means a scale of 5, and the vertical scale stays at 3.
    // A height of 10 on art 20 high then gives 0.5.
    c.setWidth(50);
    EXPECT_NEAR(c.scaleX(), 5, 1e-9);
    EXPECT_NEAR(c.scaleY(), 3, 1e-9);
    c.setHeight(10);
    EXPECT_NEAR(c.scaleY(), 0.5, 1e-9);

    // Back to the plain 10 by 20 shape, so that the turn alone swaps width and height.
    c.setScaleX(1);
    c.setScaleY(1);
    c.setRotation(90);
    EXPECT_NEAR(c.width(), 20, 1e-9);
    EXPECT_NEAR(c.height(), 10, 1e-9);
}

TEST_F(ClipBounds, BoundsInAnotherClipsCoordinates) {
    Clip& parent = spawn(stage->root(), "holder", "parent", 100, 100);
    parent.setScaleX(2);
    parent.setScaleY(2);
    Clip& c = spawn(parent, "box10", "c", 5, 5);
    // In the parent only the clip's own position counts. With null the result is in stage
    // coordinates, 100 + 2 * 5 = 110 and twice the size; in the clip's own coordinates its
    // position drops out.
    expectRect(c.boundsIn(&parent), {5, 5, 10, 10});
    expectRect(c.boundsIn(nullptr), {110, 110, 20, 20});
    expectRect(c.boundsIn(&c), {0, 0, 10, 10});
}

TEST_F(ClipBounds, ClipsOverlapWhenTheirStageBoundsIntersect) {
    struct Case {
        const char* what;
        Body a, b;
        bool overlap;
    };
    // Touching counts as overlap. Scaled by 3.5, the box at 20 reaches 55 and passes 50; scaled by
    // 2 it ends at 40. The turned bar covers x -10 to 0 and y 0 to 100. The child in the doubled
    // holder spans 100 to 120, so 115 meets it and 125 does not. The empty holder overlaps
    // nothing, even with its origin on the other box's corner.
    const Case cases[] = {
        {"apart", {"box10", 0, 0}, {"box10", 20, 0}, false},
        {"overlapping", {"box10", 0, 0}, {"box10", 5, 5}, true},
        {"edges touching", {"box10", 0, 0}, {"box10", 10, 0}, true},
        {"corners touching", {"box10", 0, 0}, {"box10", 10, 10}, true},
        {"half a pixel apart", {"box10", 0, 0}, {"box10", 10.5, 0}, false},
        {"scaled up to reach", {"box10", 50, 0}, {"box10", 20, 0, 3.5, 1}, true},
        {"scaled but short", {"box10", 50, 0}, {"box10", 20, 0, 2, 1}, false},
        {"mirrored to reach", {"box10", 0, 0, -1, 1}, {"box10", -15, 0}, true},
        {"not mirrored", {"box10", 0, 0}, {"box10", -15, 0}, false},
        {"turned bar", {"bar", 0, 0, 1, 1, 90}, {"box10", -5, 50}, true},
        {"unturned bar", {"bar", 0, 0}, {"box10", -5, 50}, false},
        // The box around a turned square counts, not the square itself.
        {"corner of a turned square's box", {"box10", 0, 0, 1, 1, 45}, {"dot", 5, 1}, true},
        {"hidden clip", {"box10", 0, 0, 1, 1, 0, false}, {"box10", 5, 5}, true},
        {"hidden child reaching over", {"holder", 0, 0, 1, 1, 0, true, Child{"box10", 100, 0, false}}, {"box10", 105, 5}, true},
        {"child of a scaled container", {"holder", 0, 0, 2, 2, 0, true, Child{"box10", 50, 0, true}}, {"box10", 115, 0}, true},
        {"past the child of a scaled container", {"holder", 0, 0, 2, 2, 0, true, Child{"box10", 50, 0, true}}, {"box10", 125, 0}, false},
        {"an empty clip", {"holder", 0, 0}, {"box10", 0, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip& a = make(k.a, "a");
        Clip& b = make(k.b, "b");
        EXPECT_EQ(wm::Stage::overlaps(a, b), k.overlap);
        // Asked both ways round, since the answer must not depend on the order of the arguments.
        EXPECT_EQ(wm::Stage::overlaps(b, a), k.overlap);
        retire(a);
        retire(b);
    }
}

TEST_F(ClipBounds, OverlapFollowsTheClipsAsTheyMove) {
    Clip& world = spawn(stage->root(), "holder", "world", 0, 0);
    Clip& a = spawn(world, "box10", "a", 0, 0);
    Clip& b = spawn(world, "box10", "b", 100, 0);
    EXPECT_FALSE(wm::Stage::overlaps(a, b));
    b.setX(8);
    EXPECT_TRUE(wm::Stage::overlaps(a, b));
    world.setPosition(-500, 200);   // moving the world moves both
    // Halved, a covers x -500 to -495 and b starts at -496, so they still overlap.
    world.setScaleX(0.5);
    EXPECT_TRUE(wm::Stage::overlaps(a, b));
    // Only a moves now, to y 170 to 180 on the stage, clear of b at 200 to 210.
    a.setY(-30);
    EXPECT_FALSE(wm::Stage::overlaps(a, b));
}

}  // namespace
}  // namespace wmtest
