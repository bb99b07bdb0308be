// Easing curves and tweens of one clip property over tick time.
#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>

#include "tests/engine_test_support.h"

namespace wmtest {
namespace {

using wm::Clip;
using wm::ClipPtr;
using wm::Ease;
using wm::Prop;

// Gives failure traces a readable curve name. The switch has no default, so a compiler that checks
// enum switches can point out a missing curve; a value outside the cases falls through to "?".
const char* easeName(Ease e) {
    switch (e) {
        case Ease::Linear: return "linear";
        case Ease::QuadIn: return "quadratic in";
        case Ease::QuadOut: return "quadratic out";
        case Ease::QuintOut: return "quintic out";
    }
    return "?";
}

// Penner's curves at a quarter, a half and three quarters of the way.
struct Curve {
    Ease ease;
    // Eased fraction of the whole change, where at[i] belongs to 0.25 * (i + 1) of the duration.
    // Quadratic out at a quarter is 1 - 0.75 * 0.75 = 0.4375.
    double at[3];
};
// Both easing tests and the tick-by-tick tween test loop over this table, so a row added here is
// checked in all three.
const Curve kCurves[] = {
    {Ease::Linear, {0.25, 0.5, 0.75}},
    {Ease::QuadIn, {0.0625, 0.25, 0.5625}},
    {Ease::QuadOut, {0.4375, 0.75, 0.9375}},
    {Ease::QuintOut, {0.7626953125, 0.96875, 0.9990234375}},
};

TEST(EasingCurves, CurvesMatchTheReferenceValues) {
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(easeName(c.ease));
        for (int i = 0; i < 3; ++i) {
            const double f = 0.25 * (i + 1);
            SCOPED_TRACE("t/d = " + std::to_string(f));
            // The arguments after the curve are elapsed time, start value, change and duration.
            // With start 0, change 1 and duration 1 the result is the bare fraction from the
            // table.
            EXPECT_DOUBLE_EQ(wm::ease(c.ease, f, 0, 1, 1), c.at[i]);
            // Start 10, change -4, over 2 seconds.
            EXPECT_DOUBLE_EQ(wm::ease(c.ease, 2 * f, 10, -4, 2), 10 - 4 * c.at[i]);
        }
    }
}

TEST(EasingCurves, CurvesStartOnTheStartValueAndEndOnTheEndValue) {
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(easeName(c.ease));
        EXPECT_EQ(wm::ease(c.ease, 0, 10, -4, 2), 10);
        EXPECT_EQ(wm::ease(c.ease, 2, 10, -4, 2), 6);
        EXPECT_EQ(wm::ease(c.ease, 3, 10, -4, 2), 6) << "past the end it holds the end";
        // Time 0 is also the start, but with a zero duration the end value wins, and no 0 / 0 may
        // reach the result.
        EXPECT_EQ(wm::ease(c.ease, 0, 10, -4, 0), 6) << "no duration: the end at once";
    }
}

class ClipTweens : public EngineTest {
protected:
    void SetUp() override { sym("holder", 1); }
    // The default name is the same for each clip, so the looping tests retire one clip before they
    // ask for the next.
    Clip& fresh(const std::string& name = "c") { return spawn(stage->root(), "holder", name, 0, 0); }
};

TEST_F(ClipTweens, ATweenFollowsItsCurveTickByTick) {
    // 4 ticks at 30 fps: the ticks land on a quarter, a half and three quarters.
    for (const Curve& curve : kCurves) {
        SCOPED_TRACE(easeName(curve.ease));
        Clip& c = fresh();
        c.setX(20);
        // Takes the start and end values, not a change as ease() does. The change here is -80, so
        // quadratic in stands at 20 - 80 * 0.0625 = 15 after the first tick.
        c.tween(Prop::X, 20, -60, 4.0 / 30, curve.ease);
        for (int tick = 1; tick <= 3; ++tick) {
            SCOPED_TRACE("tick " + std::to_string(tick));
            stage->tick();
            EXPECT_NEAR(c.x(), 20 - 80 * curve.at[tick - 1], 1e-9);
        }
        stage->tick();
        // Compared exactly, unlike the ticks on the way: the last tick must land on the end value
        // without rounding error.
        EXPECT_EQ(c.x(), -60);
        ticks(2);
        EXPECT_EQ(c.x(), -60);

        // Once done, the tween no longer writes.
        c.setX(5);
        stage->tick();
        EXPECT_EQ(c.x(), 5);
        retire(c);
    }
}

TEST_F(ClipTweens, TweenTimeIsTicksOverTheStagesFrameRate) {
    struct Case {
        int fps;
        double seconds;
        int ticks;
        // With p = ticks / (fps * seconds), this is 100 * (1 - (1 - p) * (1 - p)). Six ticks at 24
        // fps of a 0.5 s tween give p = 0.5 and so 75.
        double want;   // quadratic out from 0 to 100
    };
    const Case cases[] = {
        {60, 4.0 / 60, 1, 43.75},
        {60, 4.0 / 60, 3, 93.75},
        {30, 1.0, 15, 75},
        {30, 1.0, 29, 100 * (1 - (1 - 29.0 / 30) * (1 - 29.0 / 30))},
        {30, 1.0, 30, 100},
        {24, 0.5, 6, 75},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.seconds) + " s at " + std::to_string(k.fps) + " fps after " +
                     std::to_string(k.ticks) + " ticks");
        // The rate stays on the stage from one case to the next, so each case sets its own before
        // the tween starts.
        stage->setFps(k.fps);
        Clip& c = fresh();
        c.tween(Prop::Y, 0, 100, k.seconds, Ease::QuadOut);
        ticks(k.ticks);
        EXPECT_NEAR(c.y(), k.want, 1e-9);
        retire(c);
    }
}

TEST_F(ClipTweens, ATweenEndsExactlyOnItsFinalValue) {
    struct Case {
        const char* what;
        Prop prop;
        double from, to, seconds;
        Ease ease;
        // The first whole tick at or past the duration at 30 fps: 0.11 s is 3.3 ticks, so 4. A
        // zero duration still needs one tick to write its value.
        int ticksToEnd;
    };
    // Values where from + (to - from) is not `to` in floating point, durations that adding up
    // 1/30 s per tick falls short of, and one that ends between two ticks.
    const Case cases[] = {
        {"fade to 0.3 in 0.2 s", Prop::Alpha, 1, 0.3, 0.2, Ease::QuadOut, 6},
        {"2.2 to 0.1 in 0.1 s", Prop::ScaleX, 2.2, 0.1, 0.1, Ease::Linear, 3},
        {"a duration between ticks", Prop::X, 0, 100, 0.11, Ease::QuintOut, 4},
        {"no duration", Prop::Rotation, 0.7, 0.1, 0, Ease::QuadIn, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip& c = fresh();
        c.setProp(k.prop, k.from);
        c.tween(k.prop, k.from, k.to, k.seconds, k.ease);
        ticks(k.ticksToEnd - 1);
        // With a single tick to the end nothing has run yet, so there is no value on the way to
        // check.
        if (k.ticksToEnd > 1) {
            EXPECT_NE(c.prop(k.prop), k.to) << "not there yet";
        }
        // Seventeen significant digits tell any two doubles apart, so a miss in the last bit shows
        // up in the failure message.
        auto exactly = [](double v) {
            std::ostringstream s;
            s << std::setprecision(17) << v;
            return s.str();
        };
        stage->tick();
        EXPECT_EQ(c.prop(k.prop), k.to) << exactly(c.prop(k.prop)) << " is not " << exactly(k.to);
        stage->tick();
        EXPECT_EQ(c.prop(k.prop), k.to) << exactly(c.prop(k.prop)) << " is not " << exactly(k.to);
        retire(c);
    }
}

TEST_F(ClipTweens, EveryPropertyCanBeTweened) {
    struct Case {
        Prop prop;
        const char* name;
        // Reads through the named getter, so a property wired to the wrong field shows up against
        // prop().
        std::function<double(const Clip&)> read;
    };
    const Case cases[] = {
        {Prop::X, "x", [](const Clip& c) { return c.x(); }},
        {Prop::Y, "y", [](const Clip& c) { return c.y(); }},
        {Prop::ScaleX, "scaleX", [](const Clip& c) { return c.scaleX(); }},
        {Prop::ScaleY, "scaleY", [](const Clip& c) { return c.scaleY(); }},
        {Prop::Rotation, "rotation", [](const Clip& c) { return c.rotation(); }},
        {Prop::Alpha, "alpha", [](const Clip& c) { return c.alpha(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Clip& c = fresh();
        // Halfway is 0.4, which differs from both resting values, 0 and 1, so a tween that never
        // wrote cannot pass.
        c.tween(k.prop, 0, 0.8, 4.0 / 30, Ease::Linear);
        ticks(2);
        EXPECT_NEAR(k.read(c), 0.4, 1e-9);
        EXPECT_NEAR(c.prop(k.prop), 0.4, 1e-9);
        for (const Case& other : cases) {
            if (other.prop == k.prop) continue;
            SCOPED_TRACE("untouched " + std::string(other.name));
            const double rest = (other.prop == Prop::ScaleX || other.prop == Prop::ScaleY || other.prop == Prop::Alpha) ? 1 : 0;
            EXPECT_EQ(other.read(c), rest);
        }
        retire(c);
    }
}

TEST_F(ClipTweens, ATweenDiesWithItsTarget) {
    wm::Symbol& host = sym("host", 3);
    place(host, "k", "holder", 1, 1);
    Clip& h = start("host", "h");
    // Holds the host on frame 1, where the child is placed; otherwise the tick below would move it
    // on and remove the child too early.
    h.stop();
    // The shared pointer keeps the child readable after the host drops it.
    ClipPtr k = h.child("k")->shared_from_this();
    k->tween(Prop::X, 0, 100, 1.0, Ease::Linear);
    stage->tick();
    EXPECT_GT(k->x(), 0);

    h.gotoAndStop(2);
    ASSERT_FALSE(k->alive());
    const double left = k->x();
    // Longer than the 29 ticks the tween had left, so one still running would have carried x to
    // 100.
    ticks(40);
    EXPECT_EQ(k->x(), left);
}

TEST_F(ClipTweens, ATweenIsUpdatedInTheHandlerPhase) {
    sym("watcher", 4, "watcherCls");
    // The script captures this by reference, which lets each case swap the action without
    // registering the class again.
    std::function<void(Clip&)> onTwo;
    script("watcherCls", [this, &onTwo](TestClip& c) {
        for (int f = 2; f <= 4; ++f)
            c.onFrame(f, [this, &c, &onTwo, f] {
                journal.add("x@" + std::to_string(f) + "=" + std::to_string(std::lround(c.x())));
                // Runs after the journal entry, so frame 2 records x before a tween begun here can
                // touch it.
                if (f == 2 && onTwo) onTwo(c);
            });
    });

    struct Case {
        const char* startedFrom;
        Lines seen;   // what frames 2, 3 and 4 see of a 0 -> 100 linear tween over 4 ticks
    };
    const Case cases[] = {
        // Between ticks: the first update comes before the first action phase.
        {"between ticks", {"x@2=25", "x@3=50", "x@4=75"}},
        // In the action phase of tick 1: the handler phase of that tick is over.
        {"a frame action", {"x@2=0", "x@3=25", "x@4=50"}},
        // In the handler phase of tick 1: like any handler added then, it first runs on tick 2.
        {"a tick handler", {"x@2=0", "x@3=25", "x@4=50"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.startedFrom);
        // Clears the previous case's action, which would otherwise start a second tween on frame
        // 2.
        onTwo = nullptr;
        Clip& c = spawn(stage->root(), "watcher", "w", 0, 0);
        auto begin = [](Clip& w) { w.tween(Prop::X, 0, 100, 4.0 / 30, Ease::Linear); };
        const std::string from = k.startedFrom;
        if (from == "between ticks") begin(c);
        if (from == "a frame action") onTwo = begin;
        if (from == "a tick handler")
            c.addTickHandler("begin", [&c, begin] {
                begin(c);
                // Removing itself makes the handler start the tween once; left in place it would
                // restart it from 0 on every tick.
                c.removeTickHandler("begin");
            });
        journal.clear();
        // Three ticks carry the clip from frame 1 through frames 2, 3 and 4, one journal line
        // each.
        ticks(3);
        EXPECT_EQ(journal.take(), k.seen);
        retire(c);
    }
}

}  // namespace
}  // namespace wmtest
