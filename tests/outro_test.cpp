// The last level's closing sequence: the menu fades, the sound stops, nineteen taps turn the
// pages, and the game's ending takes over.
#include <gtest/gtest.h>

#include "level/level_root.h"
#include "objects/goals/outro.h"
#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/stage.h"

using namespace wm;

namespace {

// Plays the closing sequence headlessly in a small movie parsed from JSON, where a shell holds a
// level that holds the outro. The fixture builds the stage and leaves the outro resting on frame
// 1; a test then calls play(), counts ticks and sends taps. Progress is read from the clips'
// frames and labels, and from the calls the sound double records.
const char* kMovie = R"({
  "root": "fake_shell",
  "symbols": {
    "fake_shell": { "class": "wendmoor_shell", "frames": 600, "labels": { "ende": 500 }, "children": [
      { "name": "box", "symbol": "box" },
      { "name": "home_btn", "symbol": "home" } ] },
    "home": { "frames": 150, "labels": { "ausblenden": 123 } },
    "box": { "children": [ { "name": "map5", "symbol": "level" } ] },
    "level": { "class": "level_map5", "frames": 5, "children": [
      { "name": "outro", "symbol": "outro", "frames": [1, 4] } ] },
    "outro": { "class": "outro_192", "frames": 497, "children": [
      { "name": "map", "symbol": "card", "frames": [2, 497] },
      { "name": "blase", "symbol": "cloud", "frames": [259, 497] },
      { "name": "schrift", "symbol": "pages", "frames": [259, 497] } ] },
    "card": { "children": [ { "name": "chara", "symbol": "marker" } ] },
    "marker": { "class": "rest_on_1", "frames": 2 },
    "cloud": { "class": "outro_cloud_209", "frames": 60 },
    "pages": { "class": "schrift_215", "frames": 20 }
  }
})";

// Stands in for the shell root (it only has to be found and to wait), and for a clip that rests.
class FakeShell : public Clip {
public:
    // Stopping on frame 1 matters: a shell left running would reach frame 500 by itself, and the
    // check for the ending would prove nothing. The map marker rests the same way, so a change of
    // its frame must come from outside.
    void setup() override { onFrame(1, [this] { stop(); }); }
};

class OutroTest : public ::testing::Test {
protected:
    void SetUp() override {
        reg.add<FakeShell>("wendmoor_shell");
        reg.add<FakeShell>("rest_on_1");
        level::registerLevelClasses(reg);
        goals::registerOutroClasses(reg);
        LoadResult r = parseMovie(kMovie, "outro.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        Services s;
        s.log = &log;
        s.sound = &sound;
        stage = std::make_unique<Stage>(reg, s);
        ClipPtr root = stage->instantiate(*movie->root(), "shell");
        stage->root().addChild(root);
        stage->runDueActions(*root);
        shell = root.get();
        // The level places the outro on its frames 1 to 4 only, so this lookup relies on the level
        // still standing there.
        outro = shell->child("box")->child("map5")->child("outro");
        ASSERT_NE(outro, nullptr);
        stage->tick();
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    // From its rest on frame 48 the cloud runs to 60, wraps to 1 and climbs back to 48, which is
    // 60 ticks; 70 leaves ten to spare.
    void tapAnywhere() {
        stage->pointerDown(100, 100);
        tick();
        stage->pointerUp(100, 100);
        tick(70);   // the cloud puffs, wraps and opens on the next page
    }
    // Looked up on each call because the pages are placed only from outro frame 259 on.
    Clip* pages() { return outro->child("schrift"); }

    // Members are destroyed in reverse order, so the stage goes before the log and sound it was
    // given pointers to.
    ClassRegistry reg;
    DebugLog log;
    HeadlessSound sound;
    std::shared_ptr<const Movie> movie;
    std::unique_ptr<Stage> stage;
    Clip* shell = nullptr;
    Clip* outro = nullptr;
};

TEST_F(OutroTest, RestsUntilTheHandOverAndOpensOnThePages) {
    tick(10);
    EXPECT_EQ(outro->currentFrame(), 1);
    outro->play();
    tick(2);
    EXPECT_EQ(shell->child("home_btn")->currentLabel(), "ausblenden") << "the in-level menu fades out";
    tick(30);
    EXPECT_NE(std::find(sound.calls().begin(), sound.calls().end(), "stopAll"), sound.calls().end());
    tick(300);
    EXPECT_EQ(outro->currentFrame(), 259);
    EXPECT_FALSE(outro->isPlaying());
    ASSERT_NE(pages(), nullptr);
    EXPECT_TRUE(pages()->visible());
    EXPECT_EQ(pages()->currentFrame(), 1);
    // More ticks than the outro has frames, so a missing stop would show.
    tick(600);
    EXPECT_EQ(outro->currentFrame(), 259) << "nothing but the taps ends the paging";
}

TEST_F(OutroTest, NineteenTapsTurnThePagesMoveTheMarkerAndHandOverToTheEnding) {
    outro->play();
    // 258 ticks lead from frame 1 to 259; the other 62 cover the cloud's 47 to its first rest,
    // before which taps do not count.
    tick(320);
    Clip* marker = outro->child("map")->child("chara");
    // Pages 2 to 20 make nineteen taps; the marker changes with the thirteenth, which opens page
    // 14.
    for (int page = 2; page <= 20; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        tapAnywhere();
        EXPECT_EQ(pages()->currentFrame(), page);
        EXPECT_EQ(marker->currentFrame(), page >= 14 ? 2 : 1);
        if (page < 20) {
            EXPECT_EQ(outro->currentFrame(), 259);
            EXPECT_TRUE(pages()->visible());
        }
    }
    // Frames 259 to 497 need 238 ticks, and the cap of 300 ends the loop if the outro sticks.
    for (int i = 0; i < 300 && outro->currentFrame() != 497; ++i) tick();
    EXPECT_EQ(shell->currentFrame(), 500) << "the shell root is sent to its ending";
    EXPECT_EQ(outro->currentFrame(), 497);
    EXPECT_FALSE(outro->isPlaying());
}

TEST_F(OutroTest, TapsBeforeTheFirstRestOrWhileTheCloudPuffsTurnNoExtraPage) {
    outro->play();
    // Ten ticks past frame 259 the cloud is still well short of 48.
    tick(258 + 10);   // the cloud is on its way to its first rest
    Clip* cloud = outro->child("blase");
    ASSERT_NE(cloud, nullptr);
    ASSERT_LT(cloud->currentFrame(), 48);
    stage->pointerDown(100, 100);
    stage->pointerUp(100, 100);
    tick(60);
    EXPECT_EQ(pages()->currentFrame(), 1) << "the cloud listens from its first rest on";

    stage->pointerDown(100, 100);
    stage->pointerUp(100, 100);
    // Three ticks into the puff the cloud is near frame 51, so a second tap that counted would
    // leave the pages on 3.
    tick(3);   // puffing: a second tap only plays on what is already playing
    stage->pointerDown(100, 100);
    stage->pointerUp(100, 100);
    tick(70);
    EXPECT_EQ(pages()->currentFrame(), 2);
    EXPECT_EQ(cloud->currentFrame(), 48);
}

}  // namespace
