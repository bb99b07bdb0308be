// The game at rest draws nothing: the window's frames follow what changes on the stage, the
// keys' focus ring included.
#include <gtest/gtest.h>

#include <string>

#include "keys_fixture.h"
#include "runtime/draw.h"
#include "runtime/headless/png_frame.h"

namespace {

using namespace wm;

class IdleFrames : public wm::testing::KeysFixture {
protected:
    // Ticks, drawing each frame, until one is left as it was; false if none is within `most`.
    bool untilUnchanged(wm::OffscreenFrame& frame, int most) {
        for (int i = 0; i < most; ++i) {
            tick();
            buildDrawList(stage().root(), list);
            if (!frame.renderer().draw(list)) return true;
        }
        return false;
    }
    // Every clip held on its frame, so that only what the test does changes the screen.
    static void freeze(Clip& c) {
        c.stop();
        for (const ClipPtr& child : c.children())
            if (child) freeze(*child);
    }
    bool drawn(wm::OffscreenFrame& frame) {
        buildDrawList(stage().root(), list);
        return frame.renderer().draw(list);
    }
    DrawList list;
};

TEST_F(IdleFrames, AStillScreenIsNotDrawnAndAFocusMoveIs) {
    hands = Hands::Keys;
    boot();
    until([&] { return shellRestsOn(121); }, 200, "the story");
    press("use");
    press("use");
    until([&] { return shellRestsOn(322); }, 400, "the main menu");
    Clip& panel = *find("social");
    until([&] { return panel.currentFrame() == 60 && !panel.isPlaying(); }, 300, "the info panel's entrance");
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    frame.renderer().setRedrawOnlyChanges(true);
    freeze(stage().root());
    ASSERT_TRUE(untilUnchanged(frame, 60)) << "the main menu never comes to rest";
    tick();
    EXPECT_FALSE(drawn(frame)) << "a tick that changed nothing";
    button(true, "down");
    tick();
    button(false, "down");
    EXPECT_EQ(focusClip() ? focusClip()->name() : "", "interact");
    EXPECT_TRUE(drawn(frame)) << "the focus ring came up";
    button(true, "down");
    tick();
    button(false, "down");
    ASSERT_EQ(focusClip() ? focusClip()->name() : "", "marke");
    EXPECT_TRUE(drawn(frame)) << "the focus ring moved";
}

}  // namespace
