// The desktop loop while its window cannot be seen: the window says when it is away, the tick
// clock holds the game, and neither touches the game's own background handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_frame_stats.h"
#include "app/app_runner.h"
#include "runtime/log.h"
#include "runtime/raster.h"
#include "runtime/sdl/sdl_window.h"

namespace {

// Feeds made-up input to three parts of the desktop loop and compares the answers with worked
// values: window events to SdlWindow, elapsed seconds to TickClock and frame times to Spread. No
// real time passes and no event queue is used, so results do not depend on the machine's speed.
// The tests share no objects. This helper zeroes the event and fills in only its type and window
// code.
SDL_Event windowEvent(Uint8 ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    return e;
}

TEST(DesktopWindow, IsAwayWhileMinimisedOrHiddenAndLosingFocusStaysTheGamesAffair) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);   // never a real window from the tests
    wm::DebugLog log;
    wm::CairoRasteriser raster{&log};
    struct Case {
        const char* what;
        std::vector<Uint8> events;
        bool away;
        std::vector<wm::InputEvent::Kind> input;   // what the game is told
    };
    using K = wm::InputEvent::Kind;
    // Hidden and minimised count separately, and either one makes the window away: after
    // MINIMIZED, HIDDEN, SHOWN it is still minimised. RESTORED and MAXIMIZED both end the
    // minimised state. Focus alone never changes away(); it only produces Deactivate and Activate.
    const Case cases[] = {
        {"minimised, with the focus going too",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}, true, {K::Deactivate}},
        {"restored", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}, false, {}},
        {"minimised, then maximised from the task bar", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MAXIMIZED}, false, {}},
        {"hidden", {SDL_WINDOWEVENT_HIDDEN}, true, {}},
        {"hidden and shown again", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, false, {}},
        {"shown, but still minimised", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
         true, {}},
        {"only the focus lost: another window in front", {SDL_WINDOWEVENT_FOCUS_LOST}, false, {K::Deactivate}},
        {"focus back after a restore",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED},
         false, {K::Deactivate, K::Activate}},
        {"moved and resized", {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_EXPOSED}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so that hidden, minimised or focus state left by one row
        // cannot leak into the next.
        wm::SdlWindow window(raster, 320, 180);
        ASSERT_TRUE(window.ok()) << window.error();
        std::vector<wm::InputEvent> out;
        for (Uint8 ev : c.events) window.handle(windowEvent(ev), out);
        EXPECT_EQ(window.away(), c.away);
        std::vector<K> kinds;
        for (const auto& e : out) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.input);
    }
}

TEST(DesktopClock, RunsTicksAsRealTimeAsksAndNoneWhileHeldNorForTheTimeAway) {
    const double tick = 1.0 / 30;
    // The second argument caps the ticks one advance may return.
    wm::TickClock clock(tick, 4);
    EXPECT_EQ(clock.advance(0, false), 1) << "the first frame runs a tick at once";
    EXPECT_EQ(clock.advance(tick * 0.5, false), 0);
    // 0.5 + 0.6 makes 1.1 ticks: one runs and 0.1 is carried, so the next step has 2.1 and runs
    // two.
    EXPECT_EQ(clock.advance(tick * 0.6, false), 1);
    EXPECT_EQ(clock.advance(tick * 2, false), 2);
    // Ten seconds are worth 300 ticks; four run and the rest is dropped. The 0.9 tick that follows
    // would reach a whole one if much had been carried over.
    EXPECT_EQ(clock.advance(10.0, false), 4) << "a stall does not make the game race";
    EXPECT_EQ(clock.advance(tick * 0.9, false), 0) << "nor is it made up later";
    // Away for a minute, in frames of a tenth of a second.
    int during = 0;
    for (int i = 0; i < 600; ++i) during += clock.advance(0.1, true);
    EXPECT_EQ(during, 0);
    // 0.1 s is worth three ticks, yet the first advance after a hold gives just one. The two
    // halves below then add up to exactly one more, so nothing was carried from the time away.
    EXPECT_EQ(clock.advance(0.1, false), 1) << "back: one tick at once, none for the time away";
    EXPECT_EQ(clock.advance(tick * 0.5, false), 0);
    EXPECT_EQ(clock.advance(tick * 0.5, false), 1);
}

// The loop sleeps until the next tick is due instead of drawing frames nothing has changed in.
TEST(DesktopClock, SaysHowLongUntilTheNextTick) {
    const double tick = 1.0 / 30;
    wm::TickClock clock(tick, 4);
    ASSERT_EQ(clock.advance(0, false), 1);
    EXPECT_NEAR(clock.untilNext(), tick, 1e-9);
    clock.advance(tick * 0.25, false);
    EXPECT_NEAR(clock.untilNext(), tick * 0.75, 1e-9);
    // The 0.25 carried and 1.5 make 1.75 ticks: one runs, 0.75 stays, and 0.25 is left to wait.
    clock.advance(tick * 1.5, false);   // one tick run, a quarter owed
    EXPECT_NEAR(clock.untilNext(), tick * 0.25, 1e-9);
}

TEST(FrameFigures, MedianNinetyNinthPercentileAndSlowFrames) {
    struct Case {
        std::vector<double> ms;
        double median, p99, max;
        int over33, over50;
    };
    std::vector<double> hundred;
    for (int i = 1; i <= 100; ++i) hundred.push_back(i);   // 1 .. 100 ms, shuffled below
    std::swap(hundred[3], hundred[97]);
    // Median and p99 are samples picked by rank, not averages: of four values the median is the
    // 2nd, 33.4, and p99 the 4th, 50.1. The limits are strict: 50.0 is not over 50, and 33.0 is
    // not over 33. For 1 to 100 that leaves 34 to 100, or 67 frames, and 51 to 100, or 50. No
    // samples give all zeros.
    const Case cases[] = {
        {{}, 0, 0, 0, 0, 0},
        {{20}, 20, 20, 20, 0, 0},
        {{33.0, 33.4, 50.0, 50.1}, 33.4, 50.1, 50.1, 3, 1},
        {hundred, 50, 99, 100, 67, 50},
    };
    for (const Case& k : cases) {
        // The sample count is enough to name a case, since 0, 1, 4 and 100 all differ; a new row
        // should keep its size distinct.
        SCOPED_TRACE(k.ms.size());
        const wm::Spread s = wm::Spread::of(k.ms);
        EXPECT_DOUBLE_EQ(s.median, k.median);
        EXPECT_DOUBLE_EQ(s.p99, k.p99);
        EXPECT_DOUBLE_EQ(s.max, k.max);
        EXPECT_EQ(s.over33, k.over33);
        EXPECT_EQ(s.over50, k.over50);
    }
}

}  // namespace
