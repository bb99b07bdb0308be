// The registration rules every handler list keeps: tick, pointer, stage tap and lifecycle.
#include <functional>
#include <string>
#include <vector>

#include "tests/engine_test_support.h"

namespace wmtest {
namespace {

using wm::Clip;
using wm::ClipPtr;
using wm::PointerEvent;
using wm::PointerType;

// Runs one set of rules against several kinds of handler list. Each list is wrapped in a Kind
// whose functions add, remove, query and fire it, so a single test body can loop over kinds().
// Handlers write lines to the shared journal, and fired() clears it, fires the list once and
// returns the lines in the order they ran. Each pass starts with freshOwner(), which has to come
// before the first add. Rules that concern just ticks, settling or lifecycle events have tests of
// their own below the loops.
class HandlerRegistration : public EngineTest {
protected:
    // One kind of handler list, driven the same way for every rule below.
    struct Kind {
        std::string name;
        // True where handlers of different clips run in one common order. The pointer kinds set it
        // to false, and the test with two owners skips them.
        bool oneListForAllOwners;
        std::function<void(Clip&, const std::string&, std::function<void()>)> add;
        std::function<void(Clip&, const std::string&)> remove;
        std::function<bool(Clip&, const std::string&)> has;
        // Sets the list off once. Kinds can share a trigger: tick and settle both use a stage
        // tick, and press, tap and stage tap all use a tap at 50, 50.
        std::function<void()> fire;
    };

    // The box is 100 x 100 from the clip's origin, so an owner placed at 0, 0 lies under the tap
    // at 50, 50. Clips spawned at 600, 600 cover 600 to 700 on both axes and are missed by it.
    void SetUp() override {
        box(sym("target", 1), {0, 0, 100, 100});
    }

    std::vector<Kind> kinds() {
        // Press and tap differ just in the event type, so one builder makes both. The inner
        // lambdas copy `t` because they are called after the builder has returned.
        auto pointer = [this](PointerType t, const std::string& name) {
            return Kind{name, false,
                        [t](Clip& o, const std::string& k, std::function<void()> fn) {
                            o.addPointerHandler(t, k, [fn](PointerEvent&) { fn(); });
                        },
                        [t](Clip& o, const std::string& k) { o.removePointerHandler(t, k); },
                        [t](Clip& o, const std::string& k) { return o.hasPointerHandler(t, k); },
                        [this] { tap(50, 50); }};
        };
        // A const enum value set from a constant can be read inside the lambdas below without
        // being captured.
        const auto activate = wm::LifecycleEvent::Activate;
        return {
            {"tick", true, [](Clip& o, const std::string& k, std::function<void()> fn) { o.addTickHandler(k, fn); },
             [](Clip& o, const std::string& k) { o.removeTickHandler(k); },
             [](Clip& o, const std::string& k) { return o.hasTickHandler(k); }, [this] { stage->tick(); }},
            {"settle", true,
             [this](Clip& o, const std::string& k, std::function<void()> fn) { stage->addSettleHandler(o, k, fn); },
             [this](Clip& o, const std::string& k) { stage->removeSettleHandler(o, k); },
             [this](Clip& o, const std::string& k) { return stage->hasSettleHandler(o, k); }, [this] { stage->tick(); }},
            pointer(PointerType::Press, "press"),
            pointer(PointerType::Tap, "tap"),
            {"stage tap", true,
             [this](Clip& o, const std::string& k, std::function<void()> fn) {
                 // The event is dropped here, so that the tests can hand the same argument-free
                 // function to every kind.
                 stage->addStageTapHandler(o, k, [fn](PointerEvent&) { fn(); });
             },
             [this](Clip& o, const std::string& k) { stage->removeStageTapHandler(o, k); },
             [this](Clip& o, const std::string& k) { return stage->hasStageTapHandler(o, k); },
             [this] { tap(50, 50); }},
            {"lifecycle", true,
             [this](Clip& o, const std::string& k, std::function<void()> fn) {
                 stage->addLifecycleHandler(activate, o, k, [fn](int) { fn(); });
             },
             [this](Clip& o, const std::string& k) { stage->removeLifecycleHandler(activate, o, k); },
             [this](Clip& o, const std::string& k) { return stage->hasLifecycleHandler(activate, o, k); },
             [this] { stage->dispatchLifecycle(activate); }},
        };
    }

    // A fresh clip under the test point for each kind; the previous one leaves the stage.
    Clip& freshOwner() {
        // This must happen before the next kind is tried. As kinds share triggers, a tick handler
        // left on the old owner would also write to the journal when the settle kind fires.
        if (Clip* old = stage->root().child("owner")) retire(*old);
        return spawn(stage->root(), "target", "owner", 0, 0);
    }

    // The line is copied into the handler, which outlives this call.
    std::function<void()> note(const std::string& line) {
        return [this, line] { journal.add(line); };
    }
    Lines fired(const Kind& k) {
        journal.clear();
        k.fire();
        return journal.take();
    }
};

TEST_F(HandlerRegistration, HandlersRunInRegistrationOrderAndAReAddKeepsItsPlace) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        k.add(o, "k1", note("k1"));
        k.add(o, "k2", note("k2"));
        k.add(o, "k3", note("k3"));
        // k1 is still registered here, so it stays in front of k2 and k3 and runs once per firing,
        // not twice.
        k.add(o, "k1", note("k1"));
        EXPECT_TRUE(k.has(o, "k1"));
        EXPECT_EQ(fired(k), (Lines{"k1", "k2", "k3"}));
        EXPECT_EQ(fired(k), (Lines{"k1", "k2", "k3"})) << "handlers stay registered until removed";
    }
}

TEST_F(HandlerRegistration, RemovingWhatIsNotRegisteredDoesNothing) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        Clip& stranger = spawn(stage->root(), "target", "stranger", 600, 600);
        k.add(o, "k1", note("k1"));
        k.add(o, "k2", note("k2"));
        k.remove(o, "nope");
        // For the kinds with one common list, this shows that removal matches owner and key
        // together. Matching the key alone would take out the owner's k1.
        k.remove(stranger, "k1");   // same key, other owner
        EXPECT_EQ(fired(k), (Lines{"k1", "k2"}));

        k.remove(o, "k1");
        EXPECT_FALSE(k.has(o, "k1"));
        // k1 is already gone, and a second removal must leave k2 untouched.
        k.remove(o, "k1");
        EXPECT_EQ(fired(k), (Lines{"k2"}));
        retire(stranger);
    }
}

TEST_F(HandlerRegistration, AddingAgainAfterARemovalGoesToTheEnd) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        k.add(o, "k1", note("k1"));
        k.add(o, "k2", note("k2"));
        // The removal is what gives up the place. Without it the add would be a re-add and the
        // order would stay k1, k2.
        k.remove(o, "k1");
        k.add(o, "k1", note("k1"));
        EXPECT_EQ(fired(k), (Lines{"k2", "k1"}));
    }
}

TEST_F(HandlerRegistration, AHandlerAddedDuringARunFirstRunsOnTheNext) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        // `k` and `o` are captured by reference, so this handler may run just within its own loop
        // pass. The vector from kinds() lives until the loop ends.
        k.add(o, "k1", [this, &k, &o] {
            journal.add("k1");
            k.add(o, "k3", note("k3"));
        });
        k.add(o, "k2", note("k2"));
        EXPECT_EQ(fired(k), (Lines{"k1", "k2"}));
        EXPECT_TRUE(k.has(o, "k3"));
        // k1 adds k3 again in this second run. By then k3 is registered, so it still appears once.
        EXPECT_EQ(fired(k), (Lines{"k1", "k2", "k3"}));
    }
}

// A tick handler may be placed right behind another of its owner's: at once between runs, or,
// when placed during a run, from the next run on (several keep the order they were placed in).
// Without that handler it goes to the end.
TEST_F(HandlerRegistration, ATickHandlerPlacedBehindAnotherRunsRightAfterIt) {
    Clip& o = freshOwner();
    Clip& other = spawn(stage->root(), "target", "other", 600, 600);
    auto tick = [this] {
        journal.clear();
        stage->tick();
        return journal.take();
    };
    o.addTickHandler("a", note("a"));
    o.addTickHandler("b", note("b"));
    o.addTickHandlerAfter("a", "between", note("between"));
    // There is no handler called "nope", so "last" lands behind b, giving a, between, b, last.
    o.addTickHandlerAfter("nope", "last", note("last"));
    EXPECT_EQ(tick(), (Lines{"a", "between", "b", "last"}));

    // Taking both out leaves a, b. With the two handlers added next the list is a, b, other a, c.
    o.removeTickHandler("between");
    o.removeTickHandler("last");
    other.addTickHandler("a", note("other a"));   // the same key on another owner is no anchor
    o.addTickHandler("c", [this, &o] {
        journal.add("c");
        o.addTickHandlerAfter("a", "x", note("x"));
        // Both x and y name "a" as their anchor, yet y goes behind x. Inserting each directly
        // behind "a" would give a, y, x.
        o.addTickHandlerAfter("a", "y", note("y"));
        o.addTickHandlerAfter("a", "a", note("again"));   // registered: changes nothing
    });
    EXPECT_EQ(tick(), (Lines{"a", "b", "other a", "c"})) << "placed during the run: not yet";
    // c runs again in this tick and repeats its three calls. All three keys are registered by now,
    // so the next tick shows the same list, and "again" never turns up because "a" keeps its first
    // function.
    EXPECT_EQ(tick(), (Lines{"a", "x", "y", "b", "other a", "c"}));
    EXPECT_EQ(tick(), (Lines{"a", "x", "y", "b", "other a", "c"})) << "a re-add keeps the place";
    retire(other);
}

TEST_F(HandlerRegistration, AHandlerRemovedByAnEarlierOneDoesNotRun) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        k.add(o, "k1", [this, &k, &o] {
            journal.add("k1");
            // The removal counts at once, within the run that is under way. Working through a
            // plain copy of the list would still call k2.
            k.remove(o, "k2");
        });
        k.add(o, "k2", note("k2"));
        k.add(o, "k3", note("k3"));
        EXPECT_EQ(fired(k), (Lines{"k1", "k3"}));
        EXPECT_FALSE(k.has(o, "k2"));
        EXPECT_EQ(fired(k), (Lines{"k1", "k3"}));
    }
}

TEST_F(HandlerRegistration, RemovedAndAddedAgainInOneRunIsANewRegistration) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        // Limits the swap to the first run. Otherwise k1 would replace k2 in every run, and each
        // new k2 would be waiting for a next run that replaces it again.
        bool once = true;
        k.add(o, "k1", [this, &k, &o, &once] {
            journal.add("k1");
            if (!once) return;
            once = false;
            k.remove(o, "k2");
            k.add(o, "k2", note("k2"));
        });
        k.add(o, "k2", note("k2"));
        k.add(o, "k3", note("k3"));
        // The old k2 is removed and the new one has to wait, so k2 is missing from this run
        // altogether. In the next it comes last, behind k3.
        EXPECT_EQ(fired(k), (Lines{"k1", "k3"}));
        EXPECT_EQ(fired(k), (Lines{"k1", "k3", "k2"}));
    }
}

TEST_F(HandlerRegistration, AHandlerThatRemovesItselfFinishesItsRunAndIsGone) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Clip& o = freshOwner();
        k.add(o, "k1", [this, &k, &o] {
            journal.add("k1");
            k.remove(o, "k1");
        });
        k.add(o, "k2", note("k2"));
        // k2 still runs, so taking out the entry that is being run does not skip its neighbour.
        EXPECT_EQ(fired(k), (Lines{"k1", "k2"}));
        EXPECT_EQ(fired(k), (Lines{"k2"}));
    }
}

TEST_F(HandlerRegistration, TheSameKeyOnTwoOwnersIsTwoHandlers) {
    for (const Kind& k : kinds()) {
        // A tap at 50, 50 reaches the first clip but not the second at 600, 600, so a pointer kind
        // has no common order to compare.
        if (!k.oneListForAllOwners) continue;
        SCOPED_TRACE(k.name);
        Clip& a = freshOwner();
        Clip& b = spawn(stage->root(), "target", "second", 600, 600);
        // The second clip registers first, though it was spawned later. The expected b, a shows
        // that registration decides the order, not the age of the clips.
        k.add(b, "k", note("b"));
        k.add(a, "k", note("a"));
        EXPECT_EQ(fired(k), (Lines{"b", "a"}));
        k.remove(b, "k");
        EXPECT_TRUE(k.has(a, "k"));
        EXPECT_EQ(fired(k), (Lines{"a"}));
        retire(b);
    }
}

TEST_F(HandlerRegistration, TickHandlersOfAClipDestroyedByAnEarlierHandlerDoNotRun) {
    sym("leaf", 1);
    wm::Symbol& s = sym("host", 3);
    // The child exists on frame 1 alone, so moving the host to frame 2 removes it.
    place(s, "k", "leaf", 1, 1);
    Clip& host = start("host", "host");
    host.stop();
    Clip* k = host.child("k");
    ASSERT_NE(k, nullptr);
    // Registered before the child's handler, so the child is gone by the time its turn comes. The
    // pointer `k` must not be used after the tick.
    host.addTickHandler("leave", [&host] { host.gotoAndStop(2); });
    k->addTickHandler("tick", note("tick k"));
    stage->tick();
    EXPECT_EQ(host.child("k"), nullptr);
    EXPECT_TRUE(journal.lines.empty());
}

// A settle handler runs after the tick's frame actions: it sees what they did.
TEST_F(HandlerRegistration, SettleHandlersRunAfterTheTicksFrameActions) {
    sym("beat", 3, "beatCls");
    // The tick handler is registered after the frame action and still runs before it: the phase of
    // the tick decides, not the order of these calls.
    script("beatCls", [this](TestClip& c) {
        c.onFrame(2, [this] { journal.add("frame 2"); });
        c.addTickHandler("tick", note("tick"));
        stage->addSettleHandler(c, "settle", note("settle"));
    });
    start("beat", "beat");
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"tick", "frame 2", "settle"}));
}

TEST_F(HandlerRegistration, AClipThatIsNotOnTheStageRunsNoTickHandlers) {
    sym("free", 3, "freeCls");
    script("freeCls", [this](TestClip& c) { c.addTickHandler("tick", note("tick free")); });
    // Creating the clip already runs its class script, so the handler is registered while the clip
    // has no parent.
    ClipPtr loose = stage->instantiate(*movie->symbol("free"), "free");
    EXPECT_TRUE(loose->hasTickHandler("tick"));
    ticks(2);
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_EQ(loose->currentFrame(), 1);

    // From here the clip takes part in ticks. One tick gives one line, so the two ticks it missed
    // are not made up for.
    stage->root().addChild(loose);
    stage->tick();
    EXPECT_EQ(journal.take(), Lines{"tick free"});
}

TEST_F(HandlerRegistration, LifecycleHandlersHearOnlyTheirEventAndGetTheKeyCode) {
    Clip& o = freshOwner();
    using wm::LifecycleEvent;
    for (LifecycleEvent ev : {LifecycleEvent::Activate, LifecycleEvent::Deactivate, LifecycleEvent::KeyDown}) {
        const std::string name = ev == LifecycleEvent::Activate ? "activate"
                                 : ev == LifecycleEvent::Deactivate ? "deactivate" : "key";
        // The key "h" and the owner are the same for all three events. Each event keeps its own
        // registration, so none of these adds counts as a re-add.
        stage->addLifecycleHandler(ev, o, "h", [this, name](int code) { journal.add(name + " " + std::to_string(code)); });
    }
    struct Case {
        LifecycleEvent ev;
        int code;
        Lines heard;
    };
    const Case cases[] = {
        {LifecycleEvent::Activate, 0, {"activate 0"}},
        {LifecycleEvent::Deactivate, 0, {"deactivate 0"}},
        {LifecycleEvent::KeyDown, wm::kBackKey, {"key 4"}},
        {LifecycleEvent::KeyDown, 66, {"key 66"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard.front());
        stage->dispatchLifecycle(c.ev, c.code);
        // The whole journal is compared, so a handler of one of the other two events that also ran
        // would fail the case.
        EXPECT_EQ(journal.take(), c.heard);
    }
}

}  // namespace
}  // namespace wmtest
