// The story and its skip, the title and the main menu's front page, the particles, the stage
// guide and the credits with the closing fade, on a stand-in shell timeline that waits where the
// real shell root waits. The clips come from content/shell_story.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/content.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/stage.h"
#include "shell/story.h"

namespace wm {
namespace {

// The shell root as far as these clips meet it: it waits on the frames where the real root
// waits and returns to the main menu after the credits. The rest of its work is not theirs.
class StandInShell : public Clip {
public:
    void setup() override {
        // The waits are at the end of the story (121), on the menu (322 and 400) and in the
        // credits (660 to 912). On these frames the shell moves on only when a clip or a test
        // plays it.
        for (int wait : {121, 322, 400, 660, 706, 911, 912}) onFrame(wait, [this] { stop(); });
        // Closes the loop: once the credits reach 977 the shell stands on 322 again, which is what
        // runToWait(322) relies on after them.
        onFrame(977, [this] { gotoAndStop(322); });
    }
};

// The shell's timeline with the story's clips on the frames the shell movie gives them. Two
// pairs may come in either drawing order: the story clip and the title, the opening cards and
// the walk home.
std::string shellMovie(bool storyOverTitle, bool cardsOverWalk) {
    // Each fragment ends in a comma because more children follow it. Later children are drawn on
    // top, so swapping two fragments swaps which clip covers the other.
    const std::string story = R"({ "name": "geschichte", "symbol": "the_whole_story_3", "frames": [1, 321] },)";
    const std::string title = R"({ "name": "titel", "symbol": "story_title", "frames": [122, 321] },
        { "name": "partikel", "symbol": "test_particles_152", "frames": [122, 321] },)";
    // Cards and walk both start at 589, but the cards leave after 660 while the walk stays until
    // 706. The overlap is what the handover test compares.
    const std::string cards = R"({ "name": "abspann_eins", "symbol": "outro_1_142", "frames": [589, 660] },)";
    const std::string walk = R"({ "name": "abspann_reise", "symbol": "outro_sequenze_140", "frames": [589, 706] },)";
    // The fade spans all 977 frames, so the clip resting at the start is the same one that later
    // darkens the credits.
    return R"({
  "root": "shell_root",
  "import": ["shell_story.json"],
  "symbols": {
    "shell_root": {
      "class": "wendmoor_shell", "frames": 977,
      "scenes": [ { "name": "menu", "frame": 322 }, { "name": "outro", "frame": 589 } ],
      "labels": { "startgame": 122 },
      "children": [
        )" + (storyOverTitle ? title + story : story + title) + R"(
        { "name": "vorderseite", "symbol": "vorderseite", "frames": [322, 400] },
        { "name": "interact", "symbol": "interact", "frames": [322, 400] },
        )" + (cardsOverWalk ? walk + cards : cards + walk) + R"(
        { "name": "abspann_zwei", "symbol": "outro_2", "frames": [707, 911] },
        { "name": "ende", "symbol": "the_end_ani_155", "frames": [912, 977] },
        { "name": "buehne", "symbol": "Bühne_67" },
        { "name": "ausblenden", "symbol": "ausblenden_157", "frames": [1, 977] }
      ]
    }
  }
})";
}

// A full-screen tap catcher under a layer of particles (the layer's symbol is filled in). The
// stand-in layer has a leaf that would take taps if the class left it alone.
const char* kUnderParticlesMovie = R"({
  "root": "scene",
  "import": ["shell_story.json"],
  "symbols": {
    "scene": { "children": [
      { "name": "beneath", "symbol": "beneath" },
      { "name": "particles", "symbol": "%PARTICLES%" } ] },
    "beneath": { "hit": [0, 0, 1280, 720] },
    "grabbing_particles": { "class": "test_particles_152", "frames": 122, "children": [
      { "name": "blatt", "symbol": "grabbing_leaf" } ] },
    "grabbing_leaf": { "art": [ { "rect": "#e8843b", "box": [600, 300, 80, 80] } ] }
  }
})";

constexpr Rect kScreen{0, 0, 1280, 720};

// The comparisons are strict: a rectangle that merely touches an edge, or has no area, is not on
// the screen.
bool onScreen(const Rect& r) {
    return r.w > 0 && r.h > 0 && r.x < kScreen.x + kScreen.w && r.x + r.w > kScreen.x && r.y < kScreen.y + kScreen.h &&
           r.y + r.h > kScreen.y;
}

Point centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// The middle of the part of `r` that lies on the screen.
Point centreOnScreen(const Rect& r) {
    // Clips the rectangle to the screen first. With x = -80 and w = 100 the plain centre is -30,
    // off the screen; the visible part runs from 0 to 20 and gives 10. Call it only for rectangles
    // that pass onScreen, or the clipped range turns inside out.
    double x0 = std::max(r.x, kScreen.x), x1 = std::min(r.x + r.w, kScreen.x + kScreen.w);
    double y0 = std::max(r.y, kScreen.y), y1 = std::min(r.y + r.h, kScreen.y + kScreen.h);
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// What the screen shows at a few points, sampled across it.
std::vector<std::uint32_t> sample(OffscreenFrame& frame) {
    // Gives 9 rows of 16 points, 144 in all, row by row. The order is fixed, so entry i of two
    // samples is the same place on the screen.
    std::vector<std::uint32_t> out;
    for (int y = 20; y < 720; y += 80)
        for (int x = 20; x < 1280; x += 80) out.push_back(frame.pixel(x, y));
    return out;
}

// The largest difference among the three 8-bit colour channels; higher bits are ignored. For
// 0xfff6e4 and 0xf0f0f0 the differences are 15, 6 and 12, so the gap is 15.
int channelGap(std::uint32_t a, std::uint32_t b) {
    int gap = 0;
    for (int shift : {0, 8, 16}) gap = std::max(gap, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return gap;
}

class StoryTest : public ::testing::Test {
protected:
    // Builds the whole setup from a movie text: parse, register the classes, make the stage at the
    // movie's own rate, then hang the root clip on it. The classes must be registered before
    // instantiate, which looks them up by the names in the movie.
    void boot(const std::string& text) {
        LoadResult loaded = parseMovie(text, "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(loaded.movie) << loaded.error;
        movie_ = loaded.movie;
        shell::registerStoryClasses(registry_);
        registry_.add<StandInShell>("wendmoor_shell");
        Services services;
        services.log = &log_;
        stage_ = std::make_unique<Stage>(registry_, services, movie_->fps);
        root_ = stage_->instantiate(*movie_->root(), "shell");
        stage_->root().addChild(root_);
        // Runs the actions of the first frame now, so a test finds the clips settled before its
        // first tick, for example the stage guide already hidden.
        stage_->runDueActions(*root_);
    }
    void SetUp() override { boot(shellMovie(false, false)); }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) stage_->tick();
    }
    // Press and release at one point with no tick between, so whatever the tap causes can be
    // checked before time moves on.
    void tap(Point p) {
        stage_->pointerDown(p.x, p.y);
        stage_->pointerUp(p.x, p.y);
    }
    // Plays on until the shell root stands still on `frame`; false if it never does.
    bool runToWait(int frame, int limit = 4000) {
        // Looks before it ticks, so a shell already waiting on the frame costs no time. Both
        // conditions are needed: a playhead merely passing through the frame is not a wait.
        for (int i = 0; i < limit; ++i) {
            if (root_->currentFrame() == frame && !root_->isPlaying()) return true;
            stage_->tick();
        }
        return false;
    }

    Clip& root() { return *root_; }
    // Null when no child of that name is on the stage at the moment. The pointer does not keep the
    // clip alive, so tests that outlast a clip's span hold a ClipRef instead.
    Clip* part(const char* name) { return root_->child(name); }
    // The clip of a behaviour class among a clip's children.
    static Clip* childOfClass(Clip& parent, const std::string& cls) {
        // Searches direct children only and returns the first match, or null.
        for (const ClipPtr& c : parent.children())
            if (c->className() == cls) return c.get();
        return nullptr;
    }
    // A single logged line of whatever kind counts as a complaint.
    bool complained() const { return !log_.lines().empty(); }

    std::shared_ptr<const Movie> movie_;
    ClassRegistry registry_;
    // Declared before stage_ because the services given to the stage point to it: members are
    // destroyed in reverse order, so the log outlives the stage.
    DebugLog log_;
    std::unique_ptr<Stage> stage_;
    ClipPtr root_;
};

// ---- the story -------------------------------------------------------------------------

struct SkipCase {
    const char* what;
    int tick;        // when the player taps
    double fx, fy;   // where, as fractions of the tap target's stage bounds
};

// Lets test output name the case instead of dumping the bytes of the struct.
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.what; }

class StorySkip : public StoryTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(StorySkip, ATapLeavesTheStoryForTheTitleAndTheStoryRestsAfterItsPassage) {
    const SkipCase& c = GetParam();
    ticks(c.tick);
    Clip* story = part("geschichte");
    ASSERT_NE(story, nullptr);
    ASSERT_EQ(story->currentFrame(), 1);
    ASSERT_FALSE(story->isPlaying());
    // The shell starts on frame 1 and advances one frame a tick until its wait: 10 ticks give
    // frame 11, 400 ticks still give 121.
    ASSERT_EQ(root().currentFrame(), std::min(c.tick + 1, 121)) << "the shell waits for the story at 121";
    Clip* skip = story->child("tatsch");
    ASSERT_NE(skip, nullptr);

    // The tap point comes from the target's actual bounds, so the fractions stay valid if the clip
    // is moved or resized.
    Rect b = skip->stageBounds();
    tap({b.x + c.fx * b.w, b.y + c.fy * b.h});
    EXPECT_TRUE(story->isPlaying());
    // The jump happens within the tap, without a tick, whether the shell was still on its way at
    // 11 or waiting at 121.
    EXPECT_EQ(root().currentFrame(), 122);
    EXPECT_TRUE(root().isPlaying());

    ticks(1);
    EXPECT_EQ(story->currentFrame(), 2);
    EXPECT_EQ(childOfClass(*story, "logo_4"), nullptr) << "the story animation belongs to the clip's first frame";
    EXPECT_EQ(story->child("tatsch"), nullptr);
    // From frame 2, 59 ticks lead to 61, where the clip stops. The 30 ticks after that show that
    // it really rests there.
    ticks(59);
    EXPECT_EQ(story->currentFrame(), 61);
    EXPECT_FALSE(story->isPlaying());
    ticks(30);
    EXPECT_EQ(story->currentFrame(), 61);

    // With the story over, a tap must not send the title back to its start.
    int frame = root().currentFrame();
    tap(centre(kScreen));
    EXPECT_EQ(root().currentFrame(), frame);
    EXPECT_TRUE(root().isPlaying());
    // front() is evaluated only if the check fails, and then the log has at least one line.
    EXPECT_FALSE(complained()) << log_.lines().front();
}

// The ticks cover the stretch before the shell reaches 121, the long wait there, and the end of
// the story: 2060 ticks put the animation on frame 2061 of 2077. The names in the table become the
// test names.
INSTANTIATE_TEST_SUITE_P(
    Taps, StorySkip,
    ::testing::Values(SkipCase{"before_the_music_starts", 10, 0.5, 0.5},
                      SkipCase{"while_the_shell_waits_top_left", 400, 0.02, 0.02},
                      SkipCase{"on_the_skip_hint_corner", 1200, 0.97, 0.97},
                      SkipCase{"in_the_last_scene", 2060, 0.5, 0.9}),
    [](const ::testing::TestParamInfo<SkipCase>& p) { return std::string(p.param.what); });

TEST_F(StoryTest, TheStoryAnimationEndsTheStoryOnItsLastFrame) {
    Clip* story = part("geschichte");
    ASSERT_NE(story, nullptr);
    Clip* animation = childOfClass(*story, "logo_4");
    ASSERT_NE(animation, nullptr);
    // A weak reference, so that holding it does not keep the animation alive and spoil the check
    // that it goes away.
    ClipRef kept = animation->ref();

    // 2075 ticks from frame 1 stop one frame short of the last, to show that nothing is released
    // early.
    ticks(2075);
    ASSERT_EQ(animation->currentFrame(), 2076);
    EXPECT_EQ(root().currentFrame(), 121);
    EXPECT_FALSE(root().isPlaying());
    EXPECT_EQ(story->currentFrame(), 1);
    EXPECT_FALSE(story->isPlaying());

    // On the last frame the animation stops, the story plays on and the shell jumps to 122, all
    // within this one tick.
    ticks(1);
    EXPECT_EQ(animation->currentFrame(), 2077);
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_TRUE(story->isPlaying());
    EXPECT_EQ(root().currentFrame(), 122);
    EXPECT_TRUE(root().isPlaying());

    ticks(1);
    // Being released and being taken off the stage are both accepted, since something else may
    // still hold the clip for a while.
    EXPECT_TRUE(kept.expired() || !kept.lock()->alive());
    ticks(59);
    EXPECT_EQ(story->currentFrame(), 61);
    EXPECT_FALSE(story->isPlaying());
    EXPECT_FALSE(complained()) << log_.lines().front();
}

// ---- particles, stage guide, front page ----------------------------------------------

struct ParticleCase {
    const char* what;
    const char* symbol;
    int tick;
};

void PrintTo(const ParticleCase& c, std::ostream* os) { *os << c.what; }

class ParticleTaps : public StoryTest, public ::testing::WithParamInterface<ParticleCase> {
protected:
    // Replaces the base setup and does not call it, so the shell movie is not loaded here. The
    // placeholder is 11 characters long, which is the count replace needs.
    void SetUp() override {
        std::string text = kUnderParticlesMovie;
        text.replace(text.find("%PARTICLES%"), 11, GetParam().symbol);
        boot(text);
    }
};

TEST_P(ParticleTaps, TapsOnTheParticlesReachWhatLiesBeneath) {
    ticks(GetParam().tick);
    Clip* beneath = part("beneath");
    Clip* particles = part("particles");
    ASSERT_TRUE(beneath && particles);
    int reached = 0;
    // Counts on the clip below the particles, so a tap swallowed by a leaf shows as a missing
    // count.
    beneath->addPointerHandler(PointerType::Tap, "count", [&](PointerEvent&) { ++reached; });

    // Collects the points before tapping. The taps do not tick the stage, so the pieces stay where
    // they were measured.
    std::vector<Point> points;
    for (const ClipPtr& piece : particles->children()) {
        Rect r = piece->stageBounds();
        if (onScreen(r)) points.push_back(centreOnScreen(r));
    }
    // Without this guard a tick with no leaf in view would pass with nothing tested.
    ASSERT_FALSE(points.empty()) << "nothing of the particles is on the screen at this tick";
    for (Point p : points) {
        EXPECT_EQ(stage_->hitTest(p.x, p.y), beneath) << "at " << p.x << "," << p.y;
        tap(p);
    }
    // One arrival per tap, so a tap delivered twice fails as well as a lost one.
    EXPECT_EQ(reached, static_cast<int>(points.size()));
}

// The last case needs no ticks: its single leaf stands still at 600, 300 with a size of 80 by 80,
// so it is tapped at 640, 340.
INSTANTIATE_TEST_SUITE_P(
    Layers, ParticleTaps,
    ::testing::Values(ParticleCase{"the_gust_early", "test_particles_152", 30},
                      ParticleCase{"the_gust_at_its_thickest", "test_particles_152", 60},
                      ParticleCase{"a_layer_whose_leaf_would_take_taps", "grabbing_particles", 0}),
    [](const ::testing::TestParamInfo<ParticleCase>& p) { return std::string(p.param.what); });

TEST_F(StoryTest, TheGustIsGoneWhenTheParticlesStop) {
    // The label is frame 122, the first on which the particles exist, so their clip starts from
    // its own frame 1.
    root().gotoAndPlay("startgame");
    Clip* particles = part("partikel");
    ASSERT_NE(particles, nullptr);
    ticks(121);
    EXPECT_EQ(particles->currentFrame(), 122);
    EXPECT_FALSE(particles->isPlaying());
    // The shell is at frame 283 after this, still inside the clip's span up to 321, so the
    // particles are present and can be checked for leaves.
    ticks(40);
    EXPECT_EQ(particles->currentFrame(), 122);
    for (const ClipPtr& piece : particles->children())
        EXPECT_FALSE(onScreen(piece->stageBounds())) << "a leaf hangs in the air over the title";
}

TEST_F(StoryTest, TheStageGuideHidesItselfAndStops) {
    Clip* guide = part("buehne");
    ASSERT_NE(guide, nullptr);
    // Hidden from the first frame, before a tick has passed, so the guide does not flash up at the
    // start.
    EXPECT_FALSE(guide->visible());
    ticks(1);
    EXPECT_EQ(guide->currentFrame(), 2);
    EXPECT_FALSE(guide->isPlaying());
    ticks(10);
    EXPECT_EQ(guide->currentFrame(), 2);
    EXPECT_FALSE(guide->visible());
}

struct MenuPoint {
    const char* what;
    double x, y;
};

TEST_F(StoryTest, TheFrontPageRestsUntilSentOnAndATapAnywhereFindsTheMenusTarget) {
    root().gotoAndPlay(322);
    Clip* front = part("vorderseite");
    Clip* target = part("interact");
    ASSERT_TRUE(front && target);
    // The shell stops on 322, so these ticks test that the front page itself stays on its first
    // frame.
    ticks(100);
    EXPECT_EQ(front->currentFrame(), 1);
    EXPECT_FALSE(front->isPlaying());

    Clip* button = nullptr;
    // The button is found by its symbol's name. symbol() is tested first because a clip may have
    // none.
    for (const ClipPtr& c : front->children())
        if (c->symbol() && c->symbol()->name == "story_start_hint") button = c.get();
    ASSERT_NE(button, nullptr) << "the front page shows no start button";
    Point onButton = centre(button->stageBounds());
    // The corner points lie 2 pixels inside the edges, so the menu's target has to cover
    // practically the whole screen, start button included.
    const MenuPoint points[] = {
        {"the start button", onButton.x, onButton.y}, {"the middle", 640, 360}, {"top left", 2, 2},
        {"top right", 1278, 2},                       {"bottom left", 2, 718},  {"bottom right", 1278, 718},
    };
    for (const MenuPoint& p : points) EXPECT_EQ(stage_->hitTest(p.x, p.y), target) << p.what;

    front->gotoAndPlay(2);
    // From frame 2, 76 ticks lead to 78, where the page stops.
    ticks(76);
    EXPECT_EQ(front->currentFrame(), 78);
    EXPECT_FALSE(front->isPlaying());
    // A clip left playing would wrap round to frame 1 and show the page again; these ticks would
    // expose that.
    ticks(20);
    EXPECT_EQ(front->currentFrame(), 78) << "flown away, the front page must not come back";
}

// ---- the credits -----------------------------------------------------------------------

struct CreditsWait {
    int wait;               // the shell root stops here
    const char* releaser;   // the child that plays it on ...
    int frame;              // ... when it enters this frame
    const char* starter;    // (optional) the child whose frame `startFrame` starts the releaser
    int startFrame;
};

// Listed in the order the shell meets them, since the test plays through once. The first three
// waits end when the clip on show reaches its frame. The last takes two steps: frame 311 of the
// end animation starts the fade, and frame 173 of the fade releases the shell.
constexpr CreditsWait kCreditsWaits[] = {
    {660, "abspann_eins", 700, nullptr, 0},
    {706, "abspann_reise", 1985, nullptr, 0},
    {911, "abspann_zwei", 700, nullptr, 0},
    {912, "ausblenden", 173, "ende", 311},
};

TEST_F(StoryTest, EachCreditsWaitIsReleasedByItsClipAndTheFadeEndsThem) {
    Clip* fade = part("ausblenden");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->currentFrame(), 1);
    EXPECT_FALSE(fade->isPlaying());

    // Frame 1 of the scene "outro" is frame 589 of the shell.
    root().gotoAndPlay(1, "outro");
    for (const CreditsWait& w : kCreditsWaits) {
        SCOPED_TRACE("wait at " + std::to_string(w.wait));
        ASSERT_TRUE(runToWait(w.wait));
        if (w.starter) {
            Clip* starter = part(w.starter);
            Clip* waiting = part(w.releaser);
            ASSERT_TRUE(starter && waiting);
            // Until the cue the fade has to rest on frame 1. The limit of 4000 keeps a starter
            // that is stuck from looping for ever; the check after the loop then fails.
            for (int i = 0; starter->currentFrame() < w.startFrame && i < 4000; ++i) {
                ASSERT_EQ(waiting->currentFrame(), 1) << "started before its cue";
                ASSERT_FALSE(waiting->isPlaying());
                stage_->tick();
            }
            EXPECT_EQ(starter->currentFrame(), w.startFrame);
            EXPECT_TRUE(waiting->isPlaying());
            ticks(1);
            EXPECT_EQ(starter->currentFrame(), w.startFrame) << "the end animation holds still under the fade";
        }
        // Looked up only now, with the shell at the wait, because the credits clips exist only
        // during their spans: abspann_zwei, for one, appears at 707.
        Clip* releaser = part(w.releaser);
        ASSERT_NE(releaser, nullptr);
        // Checks the shell before every tick, so a release even one frame early is caught, with
        // the clip's frame in the message.
        for (int i = 0; releaser->currentFrame() < w.frame && i < 4000; ++i) {
            ASSERT_EQ(root().currentFrame(), w.wait) << "released early, at the clip's frame " << releaser->currentFrame();
            ASSERT_FALSE(root().isPlaying());
            stage_->tick();
        }
        ASSERT_EQ(releaser->currentFrame(), w.frame);
        // Has to be checked before the next tick: after the wait at 911 the shell moves to 912,
        // which is itself a wait and stops it again.
        EXPECT_TRUE(root().isPlaying());
        ticks(1);
        EXPECT_EQ(root().currentFrame(), w.wait + 1);
    }

    // After the credits: back on the main menu, and the fade rests invisible again.
    ASSERT_TRUE(runToWait(322));
    // One full length of the fade is enough for it to finish from wherever it stood when the menu
    // came up.
    ticks(fade->totalFrames());
    EXPECT_EQ(fade->currentFrame(), 1);
    EXPECT_FALSE(fade->isPlaying());
    EXPECT_FALSE(complained()) << log_.lines().front();
}

TEST_F(StoryTest, TheFadeIsBlackWhenItReleasesTheShellAndGoneOnTheMenu) {
    CairoRasteriser raster(&log_);
    OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    Clip* fade = part("ausblenden");
    ASSERT_NE(fade, nullptr);

    root().gotoAndPlay(1, "outro");
    ASSERT_TRUE(runToWait(912));
    // Stops on the very frame that releases the shell, so the picture drawn next is the one behind
    // which the scene changes.
    for (int i = 0; fade->currentFrame() < 173 && i < 4000; ++i) stage_->tick();
    ASSERT_EQ(fade->currentFrame(), 173);
    frame.draw(stage_->root());
    // Exact black at all 144 points, with no tolerance: a remaining glimmer would let the change
    // show through.
    for (std::uint32_t px : sample(frame)) ASSERT_EQ(px, 0x000000u);

    ASSERT_TRUE(runToWait(322));
    ticks(fade->totalFrames());
    frame.draw(stage_->root());
    // Each point has to differ from black by more than 30 in some channel, so a fade that stays
    // partly in place is noticed.
    for (std::uint32_t px : sample(frame)) EXPECT_GT(channelGap(px, 0x000000), 30) << "part of the menu stays dark";
}

// ---- handovers on the screen ---------------------------------------------------------

struct DrawingOrder {
    const char* what;
    bool storyOverTitle;
    bool cardsOverWalk;
};

void PrintTo(const DrawingOrder& o, std::ostream* os) { *os << o.what; }

class Handover : public StoryTest, public ::testing::WithParamInterface<DrawingOrder> {
protected:
    // Boots the movie in the drawing order under test instead of the base class's fixed one, so
    // the same checks run with either clip on top.
    void SetUp() override {
        boot(shellMovie(GetParam().storyOverTitle, GetParam().cardsOverWalk));
        ASSERT_TRUE(frame_.ok()) << frame_.error();
    }
    // Draws the stage as it stands, without a tick, so shots taken between visibility changes show
    // the same moment.
    std::vector<std::uint32_t> shot() {
        frame_.draw(stage_->root());
        return sample(frame_);
    }
    void expectSame(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after,
                    const char* where) {
        // The sizes must agree before the loop indexes both lists. A gap of up to 8 of 255 in a
        // channel passes, which leaves room for small rounding differences in blending.
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_LE(channelGap(before[i], after[i]), 8) << "sample " << i << ": the picture jumps " << where;
    }

    // Declared before frame_, which is built on it, and the log it points to is a member of the
    // base class and so already exists.
    CairoRasteriser raster_{&log_};
    OffscreenFrame frame_{raster_};
};

TEST_P(Handover, ASkipFadesThroughCreamIntoTheTitle) {
    // The tap comes on frame 1, so the shell jumps straight from there to 122, and the story's
    // passage and the title start together.
    tap(centre(kScreen));
    ASSERT_EQ(root().currentFrame(), 122);
    // The shell is now at 133 and the story at 12, where the passage should hide the old picture
    // and the title completely.
    ticks(11);
    // The gust of leaves may blow over it; the passage is what is looked at here.
    part("partikel")->setVisible(false);
    for (std::uint32_t px : shot()) EXPECT_LE(channelGap(px, 0xfff6e4), 12) << "the passage is not cream";
    // The story has come to rest on its frame 61 by now, and the shell is at 193.
    ticks(60);
    part("partikel")->setVisible(true);
    // Compares counts instead of asking for no cream at all, since the title may contain similar
    // colours of its own.
    int cream = 0, other = 0;
    for (std::uint32_t px : shot()) (channelGap(px, 0xfff6e4) <= 12 ? cream : other)++;
    EXPECT_GT(other, cream) << "the cream does not lift off the title";
}

TEST_P(Handover, TheTitlesLastFrameIsTheFrontPagesFirst) {
    tap(centre(kScreen));
    // 199 ticks from 122 end on the title's last frame; the next one swaps the title for the front
    // page.
    ticks(321 - 122);
    ASSERT_EQ(root().currentFrame(), 321);
    std::vector<std::uint32_t> title = shot();
    ticks(1);
    ASSERT_EQ(root().currentFrame(), 322);
    expectSame(title, shot(), "at the main menu");
}

TEST_P(Handover, TheOpeningCardsShowAndTheWalkGoesOnWhenTheyLeave) {
    root().gotoAndPlay(1, "outro");
    Clip* cards = part("abspann_eins");
    Clip* walk = part("abspann_reise");
    ASSERT_TRUE(cards && walk);
    ClipRef kept = cards->ref();
    // Puts the cards on frame 151. The pixel read below is a single probe where the title card
    // should be; if the walk covered it, another colour would show.
    ticks(150);
    frame_.draw(stage_->root());
    EXPECT_LE(channelGap(frame_.pixel(270, 170), 0xfff6e4), 16) << "the title card is hidden";

    // On the last frame the two clips share, each alone shows the same walk: whichever lies
    // on top, nothing jumps when the cards leave.
    ticks(699 - 150);
    // 699 ticks from frame 1. The shell has been waiting at 660 for most of them, and reaching 700
    // is what releases it, so this is the last frame with both clips.
    ASSERT_EQ(cards->currentFrame(), 700);
    walk->setVisible(false);
    std::vector<std::uint32_t> cardsAlone = shot();
    walk->setVisible(true);
    cards->setVisible(false);
    std::vector<std::uint32_t> walkAlone = shot();
    // Made visible again before the next tick, so that the cards vanish because their span ends
    // and not because the test hid them.
    cards->setVisible(true);
    expectSame(cardsAlone, walkAlone, "between the two walks");
    // The shell moves to 661, past the span of the cards, and the walk has to carry the picture
    // alone.
    ticks(1);
    ASSERT_TRUE(kept.expired() || !kept.lock()->alive()) << "the cards outlived their span";
    for (std::uint32_t px : shot()) EXPECT_GT(channelGap(px, 0x000000), 30) << "the walk went dark";
}

// Two of the four combinations are enough: the story pair ends at 321 and the credits pair starts
// at 589, so the two choices do not affect each other.
INSTANTIATE_TEST_SUITE_P(
    Orders, Handover,
    ::testing::Values(DrawingOrder{"story_under_title_cards_under_walk", false, false},
                      DrawingOrder{"story_over_title_cards_over_walk", true, true}),
    [](const ::testing::TestParamInfo<DrawingOrder>& p) { return std::string(p.param.what); });

// Not a check: with WM_STORY_SHOTS set to a folder, writes pictures of the story, the title,
// the front page and the credits there, to look at.
TEST_F(StoryTest, Gallery) {
    // Without the variable the test is reported as skipped, so normal runs write no files.
    const char* dir = std::getenv("WM_STORY_SHOTS");
    if (!dir) GTEST_SKIP() << "set WM_STORY_SHOTS to a folder to get the pictures";
    std::filesystem::create_directories(dir);
    CairoRasteriser raster(&log_);
    struct Shot {
        const char* name;
        int ticks;   // from the previous shot
    };
    // Uses EXPECT, so one picture that cannot be written does not keep the rest from being made.
    auto shoot = [&](const char* name) {
        std::string error;
        EXPECT_TRUE(writeScreenshot(stage_->root(), raster, std::string(dir) + "/" + name + ".png", 1280, 720, &error))
            << error;
    };
    // The ticks add up to 1800, short of the 2076 after which the story would end by itself, so
    // the tap that follows is a real skip.
    const Shot story[] = {{"story_home", 100},  {"story_bird", 140},  {"story_letter", 280}, {"story_map", 180},
                          {"story_packing", 250}, {"story_goodbye", 380}, {"story_dawn", 470}};
    for (const Shot& s : story) {
        ticks(s.ticks);
        shoot(s.name);
    }
    tap(centre(kScreen));
    ticks(80);
    shoot("title");
    ASSERT_TRUE(runToWait(322));
    ticks(30);
    shoot("front_page");
    // The front page stands still until told to play, so the test sends it on. 40 ticks later it
    // is at frame 42 of the 78 it takes to fly away.
    part("vorderseite")->gotoAndPlay(2);
    ticks(40);
    shoot("front_page_leaving");
    root().gotoAndPlay(1, "outro");
    // Again counted from the previous shot: the second picture is taken 900 ticks after the
    // credits begin, the last after 3100.
    const Shot credits[] = {{"credits_title", 150}, {"credits_roll", 750}, {"credits_home", 1000},
                            {"credits_thanks", 500}, {"credits_end", 700}};
    for (const Shot& s : credits) {
        ticks(s.ticks);
        shoot(s.name);
    }
}

}  // namespace
}  // namespace wm
