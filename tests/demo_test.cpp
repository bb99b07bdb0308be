// The opening scene in content/shell.json with its classes: loads, rests after its entrance,
// and sends the letter on a tap of its button only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "runtime/content.h"
#include "runtime/stage.h"

namespace wm {
// Plays the opening scene on a stage with no window and judges it by what can be read back: clip
// labels and frames, child clips and log lines. The fixture builds a new movie, registry, stage
// and scene for each test, so no state passes between tests. All but the symbol check first run
// the entrance to its end, then send pointer calls or further ticks. Pointer calls take effect at
// once, while timelines advance only as ticks are run.
void registerDemoClasses(ClassRegistry& reg);
}

namespace wm {
namespace {

// Must cover the entrance in the content: if that grows past 90 ticks, the tests would tap before
// the scene is at rest.
constexpr int kPastEntrance = 90;   // ticks: the entrance is over and everyone rests

class DemoScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is joined from adjacent literals at compile time, so WM_SOURCE_DIR has to be a
        // string literal.
        LoadResult loaded = loadMovie(WM_SOURCE_DIR "/content", "shell");
        // A fatal failure here ends SetUp and googletest then skips the test body, which is why
        // the tests use stage_ and scene_ without checking them.
        ASSERT_TRUE(loaded.movie) << loaded.error;
        movie_ = loaded.movie;
        ASSERT_NE(movie_->root(), nullptr);
        registerDemoClasses(registry_);
        Services services;
        services.log = &log_;
        stage_ = std::make_unique<Stage>(registry_, services, movie_->fps);
        scene_ = stage_->instantiate(*movie_->root(), "demo");
        stage_->root().addChild(scene_);
        // Handles the first frame's actions before any tick has run, so run() counts from the
        // scene's starting frame.
        stage_->runDueActions(*scene_);
    }

    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) stage_->tick();
    }

    // A function that returns a reference cannot use ASSERT, so a missing part is recorded as a
    // failure and the scene itself stands in, letting the test go on without a null.
    Clip& part(const char* name) {
        Clip* c = scene_->child(name);
        if (!c) {
            ADD_FAILURE() << "the scene has no `" << name << "`";
            return *scene_;
        }
        return *c;
    }

    // A point of the button given as fractions of its stage bounds (may lie outside them).
    Point onButton(double fx, double fy) {
        // Read anew on every call because the button bobs. With bounds at x 500 and width 200, fx
        // 0.06 gives 512; a negative fy lies above the button.
        Rect b = part("send_button").stageBounds();
        return {b.x + fx * b.w, b.y + fy * b.h};
    }

    // A touch may report no movement at all between landing and lifting somewhere else.
    void gesture(Point down, Point up, bool slides = true) {
        stage_->pointerDown(down.x, down.y);
        // Equal points send no move, so tap() is a bare press and lift.
        if (slides && (down.x != up.x || down.y != up.y)) stage_->pointerMove(up.x, up.y);
        stage_->pointerUp(up.x, up.y);
    }
    void tap(Point p) { gesture(p, p); }

    // Compares whole lines, so "demo: letter sent 1" is not met by "demo: letter sent 10".
    bool logged(const std::string& line) const {
        const auto& lines = log_.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool anyLetterLogged() const { return log_.contains("demo: letter sent"); }

    // Frames between two labels, used as a number of ticks because a playing clip moves one frame
    // per tick: labels at 10 and 22 give 12.
    int framesOf(Clip& c, const char* from, const char* to) { return c.labelFrame(to) - c.labelFrame(from); }

    // Members are destroyed in reverse order, so the scene and stage go before the log, registry
    // and movie they were built from. Keep this order.
    std::shared_ptr<const Movie> movie_;
    ClassRegistry registry_;
    DebugLog log_;
    std::unique_ptr<Stage> stage_;
    ClipPtr scene_;
};

TEST_F(DemoScene, EverySymbolMeetsTheNeedsOfItsClass) {
    for (const auto& [name, symbol] : movie_->symbols) {
        // A symbol without a class has nothing to look up or check.
        if (symbol->className.empty()) continue;
        EXPECT_NE(registry_.find(symbol->className), nullptr) << name << ": class " << symbol->className;
        for (const std::string& problem : registry_.check(*symbol)) ADD_FAILURE() << problem;
    }
}

TEST_F(DemoScene, EntranceEndsWithTheSceneAtRestAndTheMessengerStillWalking) {
    run(kPastEntrance);
    EXPECT_EQ(scene_->currentLabel(), "idle");
    EXPECT_FALSE(scene_->isPlaying());

    Clip& messenger = part("messenger");
    EXPECT_EQ(messenger.currentLabel(), "stand");
    EXPECT_FALSE(messenger.isPlaying());
    Clip& bird = part("bird");
    EXPECT_EQ(bird.currentLabel(), "away");
    // The flyer is a child only during the flight, so its absence shows that the bird has not set
    // off.
    EXPECT_EQ(bird.child("flyer"), nullptr);
    EXPECT_FALSE(anyLetterLogged());

    // The walk is a loop of its own: resting the messenger must not stop the legs.
    Clip* walker = messenger.child("walker");
    ASSERT_NE(walker, nullptr);
    bool wrapped = false;
    // A drop in the frame number means the loop started over. With 8 frames, starting at 3, the
    // ticks give 4 to 8 and then 1, which is below 8. One tick more than the loop's length is
    // enough from any starting frame.
    for (int i = 0, last = walker->currentFrame(); i < walker->totalFrames() + 1; ++i, last = walker->currentFrame()) {
        stage_->tick();
        if (walker->currentFrame() < last) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(DemoScene, TapOnTheButtonHopsTheMessengerAndSendsTheBird) {
    run(kPastEntrance);
    tap(onButton(0.5, 0.5));
    EXPECT_TRUE(logged("demo: letter sent 1"));

    Clip& messenger = part("messenger");
    Clip& bird = part("bird");
    EXPECT_EQ(messenger.currentLabel(), "hop");
    EXPECT_TRUE(messenger.isPlaying());
    EXPECT_EQ(bird.currentLabel(), "fly");
    EXPECT_NE(bird.child("flyer"), nullptr);

    const int hop = framesOf(messenger, "hop", "landed");
    // The tap has already put the messenger on "hop", so exactly this many ticks bring it to
    // "landed".
    run(hop);
    EXPECT_EQ(messenger.currentLabel(), "landed");
    EXPECT_FALSE(messenger.isPlaying());
    run(1);
    EXPECT_EQ(messenger.currentLabel(), "landed") << "the hop must stop where it lands";

    // Hop and flight began with the same tap, and hop + 1 ticks have passed since. A flight of 60
    // and a hop of 12 leave 47. The flight must outlast the hop, as run() does nothing for a
    // negative count.
    run(framesOf(bird, "fly", "gone") - hop - 1);
    EXPECT_EQ(bird.currentLabel(), "gone");
    EXPECT_FALSE(bird.isPlaying());
    EXPECT_EQ(bird.child("flyer"), nullptr);
}

TEST_F(DemoScene, EveryTapIsCountedButAHopInTheAirCarriesOn) {
    run(kPastEntrance);
    Clip& messenger = part("messenger");
    tap(onButton(0.5, 0.5));
    // Has to be shorter than the hop, or the second tap would find the messenger already landed.
    run(4);
    const int midAir = messenger.currentFrame();
    tap(onButton(0.5, 0.5));
    EXPECT_TRUE(logged("demo: letter sent 2"));
    EXPECT_EQ(messenger.currentFrame(), midAir);

    // Four ticks of the hop are already used, so this overshoots, which is harmless because the
    // messenger stops at "landed".
    run(framesOf(messenger, "hop", "landed"));
    ASSERT_EQ(messenger.currentLabel(), "landed");
    tap(onButton(0.5, 0.5));
    EXPECT_TRUE(logged("demo: letter sent 3"));
    EXPECT_EQ(messenger.currentFrame(), messenger.labelFrame("hop"));
}

struct Gesture {
    const char* what;
    double downX, downY, upX, upY;   // fractions of the button's stage bounds
    bool slides;                     // the pointer moves from down to up (else it just lifts there)
    bool sends;
};

// googletest finds this through the namespace of Gesture and prints the case's name instead of its
// raw bytes.
void PrintTo(const Gesture& g, std::ostream* os) { *os << g.what; }

// DemoScene already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DemoGesture : public DemoScene, public ::testing::WithParamInterface<Gesture> {};

TEST_P(DemoGesture, OnlyATapOnTheButtonSends) {
    const Gesture& g = GetParam();
    run(kPastEntrance);
    Point down = onButton(g.downX, g.downY), up = onButton(g.upX, g.upY);
    // Guards the table against layout changes: a button moved near the top would push the "sky"
    // points, 1.5 button heights above it, off the stage.
    for (Point p : {down, up}) {
        ASSERT_TRUE(p.x >= 0 && p.x <= stage_->width() && p.y >= 0 && p.y <= stage_->height())
            << "gesture point off the stage";
    }
    gesture(down, up, g.slides);
    EXPECT_EQ(logged("demo: letter sent 1"), g.sends);
    EXPECT_EQ(part("messenger").currentLabel(), g.sends ? "hop" : "stand");
    // A gesture that sends nothing leaves the button as it was, not squeezed.
    run(1);
    Clip* face = part("send_button").child("face");
    ASSERT_NE(face, nullptr);
    EXPECT_DOUBLE_EQ(face->scaleX(), 1.0);
}

// The lambda makes `what` part of the test's name, so each must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Gestures, DemoGesture,
    ::testing::Values(Gesture{"centre", 0.5, 0.5, 0.5, 0.5, true, true},
                      Gesture{"near_the_left_end", 0.06, 0.5, 0.06, 0.5, true, true},
                      Gesture{"near_the_right_end", 0.94, 0.5, 0.94, 0.5, true, true},
                      Gesture{"above_it", 0.5, -0.6, 0.5, -0.6, true, false},
                      Gesture{"slid_off_onto_the_sky", 0.5, 0.5, 0.5, -1.5, true, false},
                      Gesture{"lifted_on_the_sky_without_a_move", 0.5, 0.5, 0.5, -1.5, false, false},
                      Gesture{"slid_on_from_the_sky", 0.5, -1.5, 0.5, 0.5, true, false}),
    [](const ::testing::TestParamInfo<Gesture>& param) { return std::string(param.param.what); });

TEST_F(DemoScene, ButtonBobsGentlyAndSqueezesWhileHeld) {
    run(kPastEntrance);
    Clip* face = part("send_button").child("face");
    ASSERT_NE(face, nullptr);
    double low = face->y(), high = face->y();
    // Three seconds of ticks, 90 at 30 fps, to take in both ends of the bob.
    for (int i = 0; i < 3 * stage_->fps(); ++i) {
        stage_->tick();
        low = std::min(low, face->y());
        high = std::max(high, face->y());
    }
    EXPECT_GT(high - low, 2.0) << "the button should bob";
    EXPECT_LT(high - low, 20.0) << "the bob should stay gentle";

    Point centre = onButton(0.5, 0.5);
    stage_->pointerDown(centre.x, centre.y);
    // Checked before any tick: the squeeze comes with the press itself, and the release below
    // undoes it just as directly.
    EXPECT_LT(face->scaleX(), 1.0);
    stage_->tick();
    EXPECT_LT(face->scaleX(), 1.0) << "held down, the button stays squeezed";
    stage_->pointerUp(centre.x, centre.y);
    EXPECT_DOUBLE_EQ(face->scaleX(), 1.0);
}

}  // namespace
}  // namespace wm
