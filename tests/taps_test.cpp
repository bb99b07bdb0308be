// Taps in the world reach what the player taps: through the character to what lies behind
// him, and on the hand badge over an object in reach.
#include <gtest/gtest.h>

#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

class TapsInTheWorld : public LevelRoutes {};

// The character takes no press anywhere on him: the wood lying just behind him is taken by a tap
// on his body.
TEST_F(TapsInTheWorld, ATapOnTheCharacterReachesTheObjectBehindHim) {
    enterLevel("tutorial");
    ASSERT_FALSE(HasFatalFailure());
    Clip& wood = wrapper("holz");
    walkAlong(true, wood.x());
    walkAlong(false, wood.y() + 16);
    Clip& touch = touchArea("holz");
    until([&] { return touch.visible(); }, 30, "the wood in reach");
    ASSERT_LT(wood.y(), chara().y()) << "the wood lies behind the character";

    Rect body = chara().stageBounds(), behind = touch.stageBounds();
    std::vector<Point> onBoth;
    for (int gy = 0; gy <= 20; ++gy)
        for (int gx = 0; gx <= 20; ++gx) {
            Point p{body.x + body.w * gx / 20, body.y + body.h * gy / 20};
            Clip* hit = stage().hitTest(p.x, p.y);
            EXPECT_FALSE(hit && chara().contains(hit)) << "the character's " << hit->path() << " takes a press";
            if (p.x > behind.x && p.x < behind.x + behind.w && p.y > behind.y && p.y < behind.y + behind.h) onBoth.push_back(p);
        }
    ASSERT_FALSE(onBoth.empty()) << "the character stands over the wood";
    const Point p = onBoth[onBoth.size() / 2];
    stage().pointerDown(p.x, p.y);
    tick(2);
    stage().pointerUp(p.x, p.y);
    until([&] { return carryable("holz").currentFrame() == 16; }, 30, "the wood picked up through the character");
}

// The tips point at the hand badge: a tap on it takes the object.
TEST_F(TapsInTheWorld, ATapOnTheHandBadgePicksTheObjectUp) {
    enterLevel("tutorial");
    ASSERT_FALSE(HasFatalFailure());
    Clip& wood = wrapper("holz");
    walkAlong(true, wood.x() - 60);
    walkAlong(false, wood.y());
    Clip& badge = at("appcam/app/holz/objekt/interaktion");
    until([&] { return badge.currentLabel() == "erscheint" && touchArea("holz").visible(); }, 30, "the badge");
    auto p = pointOn(badge);
    ASSERT_TRUE(p) << "the badge takes no tap";
    Clip* hit = stage().hitTest(p->x, p->y);
    ASSERT_FALSE(touchArea("holz").contains(hit)) << "the point lies on the badge, not on the object";
    tap(badge);
    until([&] { return carryable("holz").currentFrame() == 16; }, 30, "the wood picked up by its badge");
    EXPECT_EQ(state("charatraegt"), "holz");
}

}  // namespace
