// How playheads move, when frame actions run, and how timelines create and remove children.
#include <algorithm>
#include <functional>
#include <map>

#include "tests/engine_test_support.h"

namespace wmtest {
namespace {

using wm::Clip;
using wm::ClipPtr;
using wm::ClipRef;

// Checks what a tick does and in what order: playheads advance, then tick handlers run, then frame
// actions. Tests build symbols and place children in them, attach scripts that write to a shared
// journal, and then drive the clip by ticks, jumps or taps. Scripts and placements are set up
// before the clip is started, because they take effect as it is made. Taking or clearing the
// journal between steps matters, since a line left from an earlier step would be compared with the
// next expectation.
class FrameRules : public EngineTest {};

// Matches whole lines, so "removed k" does not count "removed kid". It serves the checks where a
// line must occur a given number of times and its place among the others is not at issue.
int countOf(const Lines& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// ---- playing -------------------------------------------------------------------------------

TEST_F(FrameRules, PlaysFromFrameOneAndWrapsAfterTheLast) {
    // The arguments are the symbol's name, its number of frames and its class; recording makes
    // clips of that class journal each frame action as name@frame.
    sym("loop", 3, "rec");
    recording("rec");
    Clip& m = start("loop", "m");
    EXPECT_EQ(m.currentFrame(), 1);
    EXPECT_TRUE(m.isPlaying());
    // start has already run the frame 1 action by the time it returns. Its line has to be taken
    // here, or the first tick would be compared against both m@1 and m@2.
    EXPECT_EQ(journal.take(), Lines{"m@1"});

    // Seven ticks pass the end of the three frames twice, at the third and the sixth tick, so a
    // wrap that worked only once would fail.
    for (int expected : {2, 3, 1, 2, 3, 1, 2}) {
        SCOPED_TRACE("tick to " + std::to_string(expected));
        stage->tick();
        EXPECT_EQ(m.currentFrame(), expected);
        EXPECT_EQ(journal.take(), Lines{"m@" + std::to_string(expected)});
    }
}

TEST_F(FrameRules, AFrameActionThatStopsHoldsThePlayhead) {
    sym("stopper", 4, "stopAtTwo");
    script("stopAtTwo", [this](TestClip& c) {
        c.onFrame(2, [this, &c] {
            journal.add("stop@2");
            c.stop();
        });
        c.onFrame(3, [this] { journal.add("m@3"); });
    });
    Clip& m = start("stopper", "m");
    // The first tick enters frame 2, whose action stops the clip, and the other three must then
    // change nothing. A stop that took hold a tick late would let frame 3 add its line.
    ticks(4);
    EXPECT_EQ(m.currentFrame(), 2);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(journal.take(), Lines{"stop@2"});

    // Resuming does not run frame 2 again: the playhead leaves it on the next tick, so m@3 is the
    // sole new line and the action that stops the clip is not met a second time.
    m.play();
    stage->tick();
    EXPECT_EQ(m.currentFrame(), 3);
    EXPECT_EQ(journal.take(), Lines{"m@3"});
}

TEST_F(FrameRules, AClipCreatedBetweenTicksRunsItsFrameOneInTheNextActionPhase) {
    sym("loop", 3, "rec");
    recording("rec");
    // The clip is made and attached by hand because start would also run its frame 1 action, which
    // has to be still due here.
    ClipPtr m = stage->instantiate(*movie->symbol("loop"), "m");
    stage->root().addChild(m);
    EXPECT_TRUE(journal.lines.empty()) << "frame 1 is due, not run, until the tick";

    // This tick runs the due frame 1 without moving past it. If the advance moved the new clip as
    // well, the journal would show m@2 and frame 1 would be lost.
    stage->tick();
    EXPECT_EQ(journal.take(), Lines{"m@1"});
    EXPECT_EQ(m->currentFrame(), 1);

    stage->tick();
    EXPECT_EQ(journal.take(), Lines{"m@2"});
}

// ---- the three phases ----------------------------------------------------------------------

TEST_F(FrameRules, ATickAdvancesEverythingThenRunsHandlersThenActions) {
    sym("kid", 3, "rec");
    sym("parent", 3, "rec");
    // The last two numbers are the first and last frame of the child's span, both included.
    // Spanning the whole parent keeps c the same instance, so the raw pointer taken below stays
    // valid.
    place(*movie->symbols["parent"], "c", "kid", 1, 3);
    recording("rec");
    Clip& p = start("parent", "p");
    Clip* c = p.child("c");
    ASSERT_NE(c, nullptr);
    journal.clear();

    // Registered child first: handlers keep registration order, not tree order.
    auto seeFrames = [this, &p, c](const std::string& who) {
        // The inner closure copies who, because it runs during the tick, long after this call and
        // its parameter are gone.
        return [this, &p, c, who] {
            journal.add("tick " + who + " sees " + std::to_string(p.currentFrame()) + "/" +
                        std::to_string(c->currentFrame()));
        };
    };
    c->addTickHandler("look", seeFrames("c"));
    p.addTickHandler("look", seeFrames("p"));

    stage->tick();
    // Both handlers read 2/2, even the one that runs first, so the whole tree has advanced before
    // any handler starts. The handlers come in registration order, c then p, while the actions
    // come in tree order, p then c.
    EXPECT_EQ(journal.take(), (Lines{"tick c sees 2/2", "tick p sees 2/2", "p@2", "c@2"}));
}

TEST_F(FrameRules, ActionsRunParentsFirstAndChildrenInDrawingOrder) {
    sym("inner", 4, "rec");
    sym("leafy", 4, "rec");
    sym("outer", 4, "rec");
    sym("top", 4, "rec");
    place(*movie->symbols["outer"], "a1", "inner", 1, 4);
    place(*movie->symbols["top"], "a", "outer", 1, 4);
    place(*movie->symbols["top"], "b", "leafy", 1, 4);
    recording("rec");
    Clip& r = start("top", "r");
    journal.clear();

    stage->tick();
    Journal seen{journal.take()};
    // These pairs leave a1@2 against b@2 open: r, a, a1, b and r, a, b, a1 both pass. What is
    // fixed is that a parent precedes its children and a precedes its sibling b.
    for (auto [before, after] : std::vector<std::pair<std::string, std::string>>{
             {"r@2", "a@2"}, {"r@2", "b@2"}, {"a@2", "a1@2"}, {"a@2", "b@2"}}) {
        SCOPED_TRACE(before + " before " + after);
        // indexOf gives -1 for a missing line, and -1 is less than any real index, so without this
        // check an action that never ran would pass as having run first.
        ASSERT_NE(seen.indexOf(before), -1);
        ASSERT_NE(seen.indexOf(after), -1);
        EXPECT_LT(seen.indexOf(before), seen.indexOf(after));
    }

    // The drawing order that counts is the present one, not the file's.
    r.setChildIndex(r.child("b"), 0);
    // b now has index 0 and a has index 1, so the order of the two must be the reverse of that in
    // the previous tick.
    stage->tick();
    seen.lines = journal.take();
    ASSERT_NE(seen.indexOf("b@3"), -1);
    ASSERT_NE(seen.indexOf("a@3"), -1);
    EXPECT_LT(seen.indexOf("b@3"), seen.indexOf("a@3"));
}

// ---- jumps ---------------------------------------------------------------------------------

TEST_F(FrameRules, AJumpRunsTheTargetsActionAtOnceWhereverItIsMade) {
    // Frame 2 of "jumpy" calls frameTwo when a case sets it; every other frame is journalled.
    std::function<void(Clip&)> frameTwo;
    sym("jumpy", 6, "jumpyCls");
    // Spawned at 100, 100, this box covers 100 to 150 both ways, which is what lets the tap at
    // 110, 110 reach the clip in the pointer case.
    box(*movie->symbols["jumpy"], {0, 0, 50, 50});
    script("jumpyCls", [this, &frameTwo](TestClip& c) {
        for (int f = 1; f <= 6; ++f)
            c.onFrame(f, [this, &c, &frameTwo, f] {
                // The script refers to the function variable itself, so a case can fill it after
                // the clip exists. While it is empty, frame 2 journals m@2 like the other frames.
                if (f == 2 && frameTwo)
                    frameTwo(c);
                else
                    journal.add("m@" + std::to_string(f));
            });
    });
    auto jump = [this](Clip& m) {
        // The two marks enclose the call, so m@5 between them proves that the action ran before
        // gotoAndStop returned and was not left for a later phase.
        journal.add("before");
        m.gotoAndStop(5);
        journal.add("after");
    };

    // arm installs whatever will make the jump, and trigger then sets it off. The first case needs
    // no arming, as its trigger is the jump itself.
    struct Case {
        const char* where;
        std::function<void(Clip&)> arm;
        std::function<void(Clip&)> trigger;
    };
    const Case cases[] = {
        {"from code between ticks", [](Clip&) {}, jump},
        {"from a tick handler",
         [&](Clip& m) {
             m.addTickHandler("j", [&jump, &m] {
                 jump(m);
                 m.removeTickHandler("j");
             });
         },
         [this](Clip&) { stage->tick(); }},
        {"from a pointer handler",
         [&](Clip& m) { m.addPointerHandler(wm::PointerType::Press, "j", [&jump, &m](wm::PointerEvent&) { jump(m); }); },
         [this](Clip&) { tap(110, 110); }},
        {"from a frame action", [&](Clip&) { frameTwo = jump; }, [this](Clip&) { stage->tick(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        // Without the reset, a case placed after the frame action one would also jump from frame
        // 2.
        frameTwo = nullptr;
        Clip& m = spawn(stage->root(), "jumpy", "m", 100, 100);
        journal.clear();
        k.arm(m);
        k.trigger(m);
        // In the tick handler case the advance has already entered frame 2, yet m@2 must be
        // absent: the jump to 5 replaces the action that was due.
        EXPECT_EQ(journal.take(), (Lines{"before", "m@5", "after"}));
        EXPECT_EQ(m.currentFrame(), 5);
        EXPECT_FALSE(m.isPlaying());
        retire(m);
    }
}

TEST_F(FrameRules, AJumpBeforeTheActionPhaseSupersedesTheAdvanceEnteredFrame) {
    std::function<void(Clip& holder)> holderTwo;
    sym("long", 6, "rec");
    sym("holder", 6, "holderCls");
    place(*movie->symbols["holder"], "c", "long", 1, 6);
    recording("rec");
    // The holder always journals h@2 and then calls the variable, if set. Parents act before their
    // children, so at that moment the child's own frame 2 action is still due and can be
    // superseded.
    script("holderCls", [this, &holderTwo](TestClip& h) {
        h.onFrame(2, [this, &h, &holderTwo] {
            journal.add("h@2");
            if (holderTwo) holderTwo(h);
        });
    });

    struct Case {
        const char* by;
        int target;
        Lines childLines;   // what the child journals during the tick
    };
    // Going to the frame the advance just entered is no jump: that frame's action runs, once.
    const Case cases[] = {
        {"tick handler", 5, {"c@5"}},
        {"parent's frame action", 5, {"c@5"}},
        {"tick handler", 2, {"c@2"}},
        {"parent's frame action", 2, {"c@2"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.by) + " to frame " + std::to_string(k.target));
        // The function left by the previous case holds a pointer to a child that has been retired,
        // so it must be emptied before a new holder reaches frame 2.
        holderTwo = nullptr;
        Clip& h = spawn(stage->root(), "holder", "h", 0, 0);
        Clip* c = h.child("c");
        ASSERT_NE(c, nullptr);
        journal.clear();
        const int target = k.target;
        // The name is turned into a string because comparing two character pointers would compare
        // addresses, not text.
        if (std::string(k.by) == "tick handler")
            c->addTickHandler("j", [c, target] {
                c->gotoAndStop(target);
                c->removeTickHandler("j");
            });
        else
            holderTwo = [c, target](Clip&) { c->gotoAndStop(target); };

        // The advance brings both h and c to frame 2. With target 5, c must run c@5 and never c@2;
        // with target 2, the jump changes nothing and c@2 runs once in the action phase, not
        // twice.
        stage->tick();
        Lines all = journal.take();
        Lines childOnly;
        // rfind with position 0 can match only at the start, so this is a prefix test that keeps
        // the child's lines and drops h@2.
        for (auto& l : all)
            if (l.rfind("c@", 0) == 0) childOnly.push_back(l);
        EXPECT_EQ(childOnly, k.childLines);
        EXPECT_EQ(c->currentFrame(), k.target);
        EXPECT_EQ(countOf(all, "h@2"), 1);
        retire(h);
    }
}

// A jump made in the handler phase runs the jumped clip's action and its new children's frame 1
// at once; a kept child's frame entered by this tick's advance still waits for the action phase.
TEST_F(FrameRules, AJumpByAHandlerLeavesKeptChildrenToTheActionPhase) {
    sym("kid", 5, "rec");
    sym("late", 1, "rec");
    wm::Symbol& p = sym("P", 5, "rec");
    place(p, "c", "kid", 1, 5);
    place(p, "n", "late", 4, 5);
    recording("rec");
    Clip& parent = start("P", "p");
    journal.clear();
    parent.addTickHandler("h1", [this, &parent] {
        journal.add("h1");
        parent.gotoAndStop(4);
    });
    parent.addTickHandler("h2", [this] { journal.add("h2"); });
    // The advance puts p and c on frame 2. h1 then jumps p to 4, which runs p@4 and n@1 inside the
    // call, before h2 gets its turn. c@2 comes last, and p@2 does not run at all.
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"h1", "p@4", "n@1", "h2", "c@2"}));
}

TEST_F(FrameRules, GoingToTheFrameAlreadyShownRunsNothing) {
    sym("scened", 6, "rec");
    movie->symbols["scened"]->labels = {{"here", 3}};
    // Frames within a scene count from 1, so frame 1 of "two" is 3 + 1 - 1 = 3, and frame 3 of
    // "one" is 1 + 3 - 1 = 3. All six calls below therefore name the frame already shown.
    movie->symbols["scened"]->scenes = {{"one", 1}, {"two", 3}};
    recording("rec");
    Clip& m = start("scened", "m");

    struct Case {
        const char* op;
        std::function<void()> go;
        bool playingAfter;
    };
    const Case cases[] = {
        {"gotoAndStop(3)", [&] { m.gotoAndStop(3); }, false},
        {"gotoAndPlay(3)", [&] { m.gotoAndPlay(3); }, true},
        {"gotoAndStop(\"here\")", [&] { m.gotoAndStop("here"); }, false},
        {"gotoAndPlay(\"here\")", [&] { m.gotoAndPlay("here"); }, true},
        {"gotoAndStop(1, \"two\")", [&] { m.gotoAndStop(1, "two"); }, false},
        {"gotoAndPlay(3, \"one\")", [&] { m.gotoAndPlay(3, "one"); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        // Each case begins on frame 3 and playing, so the stopping calls have a state to change
        // even though the playhead stays where it is.
        m.gotoAndPlay(3);
        journal.clear();
        k.go();
        // The message is built only when the check fails, that is when there is a line, so front
        // is never called on an empty list.
        EXPECT_TRUE(journal.lines.empty()) << journal.lines.front();
        EXPECT_EQ(m.currentFrame(), 3);
        EXPECT_EQ(m.isPlaying(), k.playingAfter);
        m.gotoAndStop(1);
    }
}

TEST_F(FrameRules, NextAndPrevFrameStepOnceAndDoNothingAtTheEnds) {
    sym("five", 5, "rec");
    recording("rec");
    Clip& m = start("five", "m");

    struct Case {
        int from;
        bool next;
        int to;
        Lines ran;
    };
    const Case cases[] = {
        {2, true, 3, {"m@3"}},
        {4, true, 5, {"m@5"}},
        {5, true, 5, {}},   // no wrap on the last frame
        {3, false, 2, {"m@2"}},
        {2, false, 1, {"m@1"}},
        {1, false, 1, {}},  // nothing before frame 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.next ? "nextFrame" : "prevFrame") + " from " + std::to_string(k.from));
        // gotoAndPlay leaves the clip playing even when it is already on the wanted frame, as
        // before the last case. The checks below can then tell a step, which stops the clip, from
        // a call that did nothing.
        m.gotoAndPlay(k.from);
        journal.clear();
        if (k.next)
            m.nextFrame();
        else
            m.prevFrame();
        EXPECT_EQ(m.currentFrame(), k.to);
        EXPECT_EQ(journal.take(), k.ran);
        if (k.from != k.to) {
            EXPECT_FALSE(m.isPlaying());
        } else {
            EXPECT_TRUE(m.isPlaying()) << "at the end nothing happens, not even a stop";
        }
    }
}

// ---- labels and scenes ---------------------------------------------------------------------

TEST_F(FrameRules, LabelsAndScenesNameFrames) {
    wm::Symbol& s = sym("scened", 10, "rec");
    s.labels = {{"intro", 1}, {"walk", 4}, {"end", 9}};
    // A scene's frame number is added to its first frame less one: frame 3 of "second" is 6 + 3 -
    // 1 = 8, and frame 1 of it is 6.
    s.scenes = {{"first", 1}, {"second", 6}};
    recording("rec");
    Clip& m = start("scened", "m");
    journal.clear();

    struct Jump {
        const char* op;
        std::function<void()> go;
        int frame;
        bool playing;
    };
    const Jump jumps[] = {
        {"gotoAndStop(\"walk\")", [&] { m.gotoAndStop("walk"); }, 4, false},
        {"gotoAndStop(3, \"second\")", [&] { m.gotoAndStop(3, "second"); }, 8, false},
        {"gotoAndStop(1, \"first\")", [&] { m.gotoAndStop(1, "first"); }, 1, false},
        {"gotoAndPlay(\"end\")", [&] { m.gotoAndPlay("end"); }, 9, true},
        {"gotoAndPlay(1, \"second\")", [&] { m.gotoAndPlay(1, "second"); }, 6, true},
    };
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.op);
        j.go();
        EXPECT_EQ(m.currentFrame(), j.frame);
        EXPECT_EQ(m.isPlaying(), j.playing);
        // Each jump in the table goes to a frame other than the one left by the jump before it, so
        // exactly one action is expected every time.
        EXPECT_EQ(journal.take(), Lines{"m@" + std::to_string(j.frame)});
    }

    // The current label is the one on this frame or the nearest before it.
    const std::pair<int, const char*> labelAt[] = {{1, "intro"}, {3, "intro"}, {4, "walk"}, {8, "walk"}, {9, "end"}, {10, "end"}};
    for (auto [frame, label] : labelAt) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        m.gotoAndStop(frame);
        EXPECT_EQ(m.currentLabel(), label);
    }
    EXPECT_EQ(m.labelFrame("walk"), 4);
    // Labels are matched with their case, and 0 means not found; it cannot be mistaken for a real
    // frame because frames start at 1.
    EXPECT_EQ(m.labelFrame("Walk"), 0);
    EXPECT_EQ(m.labelFrame("nowhere"), 0);
}

TEST_F(FrameRules, ALabelActionRunsWhenItsFrameIsEnteredByPlayingOrByJump) {
    wm::Symbol& s = sym("labelled", 5, "onWalk");
    s.labels = {{"walk", 3}};
    script("onWalk", [this](TestClip& c) { c.onLabel("walk", [this] { journal.add("walk!"); }); });
    Clip& m = start("labelled", "m");
    // This tick enters frame 2, which has no label, and the next one enters frame 3, where the
    // label's action is due.
    ticks(1);
    EXPECT_TRUE(journal.lines.empty());
    ticks(1);
    EXPECT_EQ(journal.take(), Lines{"walk!"});
    ticks(3);   // 4, 5, 1
    EXPECT_TRUE(journal.lines.empty());
    m.gotoAndStop("walk");
    EXPECT_EQ(journal.take(), Lines{"walk!"});
}

TEST_F(FrameRules, AnUnknownLabelOrSceneIsLoggedAndIgnored) {
    wm::Symbol& s = sym("scened", 6, "rec");
    s.labels = {{"walk", 4}};
    s.scenes = {{"first", 1}, {"second", 4}};
    recording("rec");
    Clip& m = start("scened", "m");
    // Standing on frame 2 exposes a wrong fallback: if the unknown scene were merely dropped from
    // gotoAndStop(1, "third"), the clip would move to frame 1.
    m.gotoAndStop(2);

    struct Case {
        const char* op;
        const char* missing;
        std::function<void()> go;
    };
    // Labels are compared exactly: "Walk" is not "walk".
    const Case cases[] = {
        {"gotoAndStop(\"nowhere\")", "nowhere", [&] { m.gotoAndStop("nowhere"); }},
        {"gotoAndPlay(\"nowhere\")", "nowhere", [&] { m.gotoAndPlay("nowhere"); }},
        {"gotoAndStop(\"Walk\")", "Walk", [&] { m.gotoAndStop("Walk"); }},
        {"gotoAndStop(1, \"third\")", "third", [&] { m.gotoAndStop(1, "third"); }},
        {"gotoAndPlay(2, \"third\")", "third", [&] { m.gotoAndPlay(2, "third"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        journal.clear();
        // Several cases miss the same name, so the log is emptied each time; otherwise an earlier
        // message could satisfy the check for a later call.
        log.clear();
        k.go();
        EXPECT_EQ(m.currentFrame(), 2);
        EXPECT_TRUE(journal.lines.empty());
        EXPECT_TRUE(log.contains(k.missing)) << "the log should name the missing " << k.missing;
    }
}

TEST_F(FrameRules, AJumpLoopIsLoggedAndCutOff) {
    sym("pingpong", 6, "pp");
    script("pp", [this](TestClip& c) {
        // Frame 2 jumps to 3 and frame 3 jumps back to 2. Since a jump runs its target's action at
        // once, the calls would nest without end if nothing cut them off.
        c.onFrame(2, [this, &c] {
            journal.add("looper@2");
            c.gotoAndPlay(3);
        });
        c.onFrame(3, [this, &c] {
            journal.add("looper@3");
            c.gotoAndPlay(2);
        });
    });
    sym("other", 6, "rec");
    recording("rec");
    Clip& looper = start("pingpong", "looper");
    Clip& other = start("other", "o");
    // Held on frame 1, the second clip adds no lines during ticks, so its later jumps can be
    // checked on their own.
    other.stop();
    journal.clear();
    log.clear();

    stage->tick();   // must return
    EXPECT_TRUE(log.contains("looper")) << "the log should name the clip that loops";
    // The exact limit is left open: two lines show that the loop did run, and the clip may rest on
    // either frame, depending on where the cut falls.
    EXPECT_GE(journal.lines.size(), 2u);
    EXPECT_TRUE(looper.currentFrame() == 2 || looper.currentFrame() == 3) << looper.currentFrame();

    // The cut-off leaves the engine as it was: ordinary jumps still run their actions.
    journal.clear();
    other.gotoAndStop(4);
    EXPECT_EQ(journal.take(), Lines{"o@4"});
    looper.stop();
    stage->tick();
    other.gotoAndStop(5);
    // The journal was not cleared after the tick, so this also shows that the stopped looper ran
    // nothing during it.
    EXPECT_EQ(journal.take(), Lines{"o@5"});
}

TEST_F(FrameRules, AShortJumpChainRunsEveryLink) {
    sym("chain", 8, "chainCls");
    script("chainCls", [this](TestClip& c) {
        // Frames 2 to 5 each jump one frame on, so a single tick leads to four nested jumps and
        // five actions, ending on frame 6.
        for (int f = 2; f <= 5; ++f)
            c.onFrame(f, [this, &c, f] {
                journal.add("chain@" + std::to_string(f));
                c.gotoAndStop(f + 1);
            });
        c.onFrame(6, [this] { journal.add("chain@6"); });
    });
    Clip& m = start("chain", "chain");
    log.clear();
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"chain@2", "chain@3", "chain@4", "chain@5", "chain@6"}));
    EXPECT_EQ(m.currentFrame(), 6);
    // The guard against endless loops must not fire on a chain this short, so nothing may have
    // been logged.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// ---- children on frame changes -------------------------------------------------------------

TEST_F(FrameRules, FrameChangesCreateAndRemoveChildrenBySpan) {
    sym("leaf", 3);
    // Ten frames are more than the three ticks below can use up, so the playhead of c never wraps
    // and its expected frame is simply 1 plus the ticks so far.
    sym("kept", 10);
    wm::Symbol& p = sym("P", 6);
    place(p, "a", "leaf", 1, 2);
    place(p, "b", "leaf", 2, 4);
    place(p, "c", "kept", 1, 6);
    place(p, "d", "leaf", 5, 6);
    Clip& parent = start("P", "p");

    EXPECT_EQ(childNames(parent), (Lines{"a", "c"}));
    Clip* c = parent.child("c");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(parent.child("a"), nullptr);
    // A ClipRef is locked to reach its clip and does not keep it alive, so the test can watch for
    // destruction without preventing it.
    ClipRef keptRef = c->ref();
    std::map<std::string, ClipRef> before{{"a", parent.child("a")->ref()}, {"c", keptRef}};   // after the previous step
    std::vector<ClipRef> everMade{before["a"], keptRef};
    // The mark and the x of 33 belong to this one instance. Finding them after each step shows
    // that the child was kept as it was, not remade or reset; the mark on a must in turn be
    // missing when a comes back.
    c->set("mark", 7);
    c->setX(33);
    parent.child("a")->set("mark", 1);

    struct Step {
        const char* op;
        std::function<void()> go;
        int frame;
        Lines children;
        int keptFrame;   // c plays on its own; jumps of the parent leave it alone
    };
    // The parent leaves the span of a at frame 3 and makes a new one at frame 1. The four jumps in
    // the middle leave c on frame 3, because only a tick advances it, and the closing tick takes
    // it to 4 while the parent wraps from 6 to 1.
    const Step steps[] = {
        {"tick", [&] { stage->tick(); }, 2, {"a", "b", "c"}, 2},
        {"tick", [&] { stage->tick(); }, 3, {"b", "c"}, 3},
        {"gotoAndStop(5)", [&] { parent.gotoAndStop(5); }, 5, {"c", "d"}, 3},
        {"gotoAndStop(1)", [&] { parent.gotoAndStop(1); }, 1, {"a", "c"}, 3},
        {"gotoAndStop(3)", [&] { parent.gotoAndStop(3); }, 3, {"b", "c"}, 3},
        {"gotoAndPlay(6)", [&] { parent.gotoAndPlay(6); }, 6, {"c", "d"}, 3},
        {"tick (wraps)", [&] { stage->tick(); }, 1, {"a", "c"}, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.op);
        s.go();
        EXPECT_EQ(parent.currentFrame(), s.frame);
        EXPECT_EQ(childNames(parent), s.children);

        std::map<std::string, ClipRef> now;
        for (auto& ch : parent.children()) {
            SCOPED_TRACE("child " + ch->name());
            auto prev = before.find(ch->name());
            if (prev != before.end()) {
                EXPECT_EQ(prev->second.lock(), ch) << "a child whose span holds both frames is kept";
            } else {
                for (auto& old : everMade) EXPECT_NE(old.lock(), ch) << "a child that came back is a new instance";
                EXPECT_FALSE(ch->has("mark"));
                everMade.push_back(ch->ref());
            }
            now[ch->name()] = ch->ref();
        }
        // A name seen after the previous step and missing now has left its span, so its reference
        // must no longer lead to a living clip.
        for (auto& [name, ref] : before)
            if (!now.count(name)) {
                EXPECT_TRUE(gone(ref)) << name << " left its span and is destroyed";
            }
        before = now;

        // This strong reference ends with the loop body, so it does not hold c alive through the
        // next step.
        ClipPtr kept = keptRef.lock();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->currentFrame(), s.keptFrame);
        EXPECT_EQ(kept->num("mark"), 7);
        EXPECT_EQ(kept->x(), 33);
    }
}

// On a frame change the children that go are removed before the new ones are made, whatever
// their order in the file, so what a leaving child undoes cannot undo what a new one set up.
TEST_F(FrameRules, LeavingChildrenGoBeforeNewOnesAreMade) {
    sym("leaf", 1, "made");
    script("made", [this](TestClip& c) { journal.add("made " + c.name()); });
    wm::Symbol& p = sym("P", 2);
    place(p, "new", "leaf", 2, 2);   // listed first
    place(p, "old", "leaf", 1, 1);
    Clip& parent = start("P", "p");
    EXPECT_EQ(journal.take(), Lines{"made old"});
    parent.gotoAndStop(2);
    // Handling the placements in one pass in listed order would give "made new" before "removed
    // old", since the new child is listed first.
    EXPECT_EQ(journal.take(), (Lines{"removed old", "made new"}));
}

// A tick handler that a clip made by the advance registers at once first runs on the next tick.
TEST_F(FrameRules, AHandlerRegisteredDuringTheAdvanceWaitsForTheNextTick) {
    sym("eager", 1, "eagerCls");
    script("eagerCls", [this](TestClip& c) {
        // The script runs while the clip is being made, so this registration happens in the middle
        // of the advance, before that tick's handlers have started.
        c.addTickHandler("t", [this] { journal.add("t"); });
        c.onFrame(1, [this] { journal.add("eager@1"); });
    });
    wm::Symbol& p = sym("P", 3);
    place(p, "e", "eager", 2, 3);
    start("P", "p");
    journal.clear();
    stage->tick();   // the advance enters frame 2 and makes `e`
    EXPECT_EQ(journal.take(), Lines{"eager@1"});
    // The new clip has a single frame and is still inside its span, so the second tick enters no
    // new frame on it and the handler's line stands alone.
    stage->tick();
    EXPECT_EQ(journal.take(), Lines{"t"});
}

TEST_F(FrameRules, AnUnknownClassIsLoggedWithItsFileAndTheClipStaysPlain) {
    sym("odd", 3, "no_such_class");
    Clip& c = start("odd", "odd");
    EXPECT_TRUE(log.contains("test.json: unknown class `no_such_class` for symbol odd"));
    // The clip is still made with the symbol's three frames; an unknown class costs it its script,
    // not its timeline.
    EXPECT_EQ(c.totalFrames(), 3);
}

TEST_F(FrameRules, ACreatedChildStartsAtFrameOneAndActsAfterItsParent) {
    sym("kid", 5, "rec");
    wm::Symbol& s = sym("P", 4, "rec");
    place(s, "k", "kid", 2, 4);
    recording("rec");
    Clip& p = start("P", "p");
    EXPECT_EQ(journal.take(), Lines{"p@1"});

    // p enters frame 2 and k is made in the same advance. k is not advanced in the tick that makes
    // it, so its line is k@1; the next tick takes it to 2.
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"p@2", "k@1"}));
    ASSERT_NE(p.child("k"), nullptr);
    EXPECT_EQ(p.child("k")->currentFrame(), 1);

    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"p@3", "k@2"}));

    // Made by a jump in the handler phase: the parent's action at once, the child's after it.
    p.gotoAndStop(1);
    Lines back = journal.take();
    // The order of the jump's action and the child's removal is not under test here, so the lines
    // are sorted before they are compared.
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (Lines{"p@1", "removed k"}));
    p.addTickHandler("j", [&p] {
        p.gotoAndStop(2);
        p.removeTickHandler("j");
    });
    journal.clear();
    // p is stopped on frame 1, so the advance does not move it and the handler's jump is what
    // enters frame 2. k@1 must then appear once, with k neither advanced nor run again in the
    // action phase.
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"p@2", "k@1"}));
    ASSERT_NE(p.child("k"), nullptr);
    EXPECT_EQ(p.child("k")->currentFrame(), 1);
}

// ---- keyframed transforms ------------------------------------------------------------------

class TimelineKeyframes : public EngineTest {
protected:
    // The fields stand in the same order as the values of a key after its frame number. The braced
    // lists below depend on that order.
    struct Look {
        double x, y, scaleX, scaleY, rotation, alpha;
    };
    static Look lookOf(const Clip& c) {
        return {c.x(), c.y(), c.scaleX(), c.scaleY(), c.rotation(), c.alpha()};
    }
    // Interpolated values are floating point results, so they are compared within a small
    // tolerance instead of exactly.
    static void expectLook(const Clip& c, const Look& e) {
        EXPECT_NEAR(c.x(), e.x, 1e-9);
        EXPECT_NEAR(c.y(), e.y, 1e-9);
        EXPECT_NEAR(c.scaleX(), e.scaleX, 1e-9);
        EXPECT_NEAR(c.scaleY(), e.scaleY, 1e-9);
        EXPECT_NEAR(c.rotation(), e.rotation, 1e-9);
        EXPECT_NEAR(c.alpha(), e.alpha, 1e-9);
    }
    // "mover" keys its child k at frames 1, 5 and 7, and holds the last key to frame 9.
    void buildMover() {
        sym("leaf", 1);
        wm::Symbol& m = sym("mover", 9);
        wm::Placement& p = place(m, "k", "leaf", 1, 9);
        // Each key gives the frame, then x, y, the two scales, rotation and alpha. Between frames
        // 5 and 7 only x changes, so frame 6 also shows that equal neighbouring keys stay
        // constant.
        p.keys = {{1, 0, 0, 1, 1, 0, 1}, {5, 100, -40, 2, 3, 90, 0}, {7, 40, -40, 2, 3, 90, 0}};
    }
};

TEST_F(TimelineKeyframes, TransformsAreLinearBetweenKeysAndHoldAfterTheLast) {
    buildMover();
    Clip& mover = start("mover", "mover");
    Clip* k = mover.child("k");
    ASSERT_NE(k, nullptr);

    // Frame 2 is a quarter of the way from key 1 to key 5: x is 100 / 4 = 25, scaleY is 1 + 2 / 4
    // = 1.5 and alpha is 1 - 1 / 4 = 0.75. Frame 6 is halfway from 5 to 7, so x is (100 + 40) / 2
    // = 70.
    const std::pair<int, Look> byFrame[] = {
        {1, {0, 0, 1, 1, 0, 1}},           {2, {25, -10, 1.25, 1.5, 22.5, 0.75}},
        {3, {50, -20, 1.5, 2, 45, 0.5}},   {4, {75, -30, 1.75, 2.5, 67.5, 0.25}},
        {5, {100, -40, 2, 3, 90, 0}},      {6, {70, -40, 2, 3, 90, 0}},
        {7, {40, -40, 2, 3, 90, 0}},       {8, {40, -40, 2, 3, 90, 0}},
        {9, {40, -40, 2, 3, 90, 0}},
    };
    for (auto& [frame, look] : byFrame) {
        SCOPED_TRACE("played to frame " + std::to_string(frame));
        EXPECT_EQ(mover.currentFrame(), frame);
        expectLook(*k, look);
        // The tick comes after the checks, so each pass looks at the frame the previous one
        // entered. The tick after frame 9 wraps the mover to frame 1 before the jumps begin.
        stage->tick();
    }
    // Jumps place the child too.
    for (int frame : {3, 6, 1}) {
        SCOPED_TRACE("jumped to frame " + std::to_string(frame));
        mover.gotoAndStop(frame);
        expectLook(*k, byFrame[frame - 1].second);
    }
}

TEST_F(TimelineKeyframes, OnceCodeWritesATransformTheTimelineLetsTheInstanceBe) {
    buildMover();
    const Look atTwo{25, -10, 1.25, 1.5, 22.5, 0.75};
    struct Case {
        const char* setter;
        std::function<void(Clip&)> write;
        // A pointer to a member lets one loop replace just the field that the setter wrote in the
        // expected values.
        double Look::*field;
    };
    const Case cases[] = {
        {"setX", [](Clip& c) { c.setX(7); }, &Look::x},
        {"setY", [](Clip& c) { c.setY(7); }, &Look::y},
        {"setScaleX", [](Clip& c) { c.setScaleX(7); }, &Look::scaleX},
        {"setScaleY", [](Clip& c) { c.setScaleY(7); }, &Look::scaleY},
        {"setRotation", [](Clip& c) { c.setRotation(7); }, &Look::rotation},
        {"setAlpha", [](Clip& c) { c.setAlpha(7); }, &Look::alpha},
        {"setProp(X)", [](Clip& c) { c.setProp(wm::Prop::X, 7); }, &Look::x},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.setter);
        // A fresh mover is needed for each setter, because one write takes the child out of the
        // timeline's hands and would hide the effect of the next.
        Clip& mover = start("mover", "mover");
        stage->tick();   // frame 2
        Clip* child = mover.child("k");
        ASSERT_NE(child, nullptr);
        k.write(*child);
        // One write freezes the whole transform, not just its own field. After setX(7) on frame 2,
        // y must stay at -10 although the keys would give -20 on frame 3 and -30 on frame 4.
        Look expected = atTwo;
        expected.*k.field = 7;

        stage->tick();   // frame 3
        stage->tick();   // frame 4
        expectLook(*child, expected);
        mover.gotoAndStop(6);
        expectLook(*child, expected);
        retire(mover);
    }
}

// ---- destruction and detaching -------------------------------------------------------------

TEST_F(FrameRules, ATimelineRemovalDestroysTheClipAndItsRegistrations) {
    sym("grandkid", 1, "plainCls");
    script("plainCls", {});
    wm::Symbol& doomed = sym("doomed", 5, "doomedCls");
    box(doomed, {0, 0, 40, 40});
    place(doomed, "g", "grandkid", 1, 5);
    script("doomedCls", [this](TestClip& c) {
        c.addTickHandler("tick", [this] { journal.add("tick k"); });
        c.addPointerHandler(wm::PointerType::Press, "p", [this](wm::PointerEvent&) { journal.add("press k"); });
        c.tween(wm::Prop::X, 0, 300, 1.0, wm::Ease::Linear);
    });
    wm::Symbol& host = sym("host", 4);
    place(host, "k", "doomed", 1, 2);
    Clip& h = start("host", "h");
    // The shared pointer keeps the object in memory after the timeline destroys the clip, so its
    // state can still be read below.
    ClipPtr k = h.child("k")->shared_from_this();

    stage->tick();   // frame 2: still there
    EXPECT_EQ(journal.take(), Lines{"tick k"});
    // The tween has visibly moved the clip, so the unchanged x at the end means that it was
    // stopped and not that it never ran.
    EXPECT_GT(k->x(), 0);

    // The span ends at frame 2, so the advance itself removes k. Its tick handler must already be
    // gone when this same tick reaches the handler phase, hence no "tick k".
    stage->tick();   // frame 3: gone before the handler phase
    Lines seen = journal.take();
    EXPECT_EQ(countOf(seen, "removed k"), 1) << "onRemoved, after its own registrations are gone";
    EXPECT_EQ(countOf(seen, "removed g"), 1) << "descendants are destroyed with it";
    EXPECT_EQ(countOf(seen, "tick k"), 0);
    EXPECT_FALSE(k->alive());
    EXPECT_FALSE(k->hasTickHandler("tick"));
    // The stage's own table is asked as well as the clip, since an entry left there under the old
    // address could be called later.
    EXPECT_FALSE(stage->tickHandlers().has(k.get(), "tick"));
    EXPECT_FALSE(k->hasPointerHandler(wm::PointerType::Press, "p"));
    EXPECT_FALSE(k->hasPointerHandlers(wm::PointerType::Press));

    h.stop();   // or the host would come round to frame 1 and make a new k
    const double xAtRemoval = k->x();
    ticks(5);
    tap(10, 10);
    EXPECT_EQ(k->x(), xAtRemoval) << "its tween died with it";
    EXPECT_EQ(journal.take(), Lines{}) << "nothing of it runs any more";
}

TEST_F(FrameRules, AClipDroppedByCodeLeavesNoRegistrationsBehind) {
    sym("busy", 3, "busyCls");
    script("busyCls", [this](TestClip& c) {
        c.addTickHandler("tick", [this, &c] { journal.add("tick " + c.name()); });
        c.tween(wm::Prop::X, 0, 100, 1.0, wm::Ease::Linear);
    });
    sym("idle", 3, "idleCls");   // the same C++ type, so it can take the old one's memory
    script("idleCls", {});
    // Whether a new clip lands on the old address is up to the allocator, so several rounds give
    // it more than one chance to happen.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ClipPtr dropped = stage->instantiate(*movie->symbol("busy"), "dropped");
        stage->root().addChild(dropped);
        // This runs the frame 1 that is due on a clip attached by hand, so the tick after it
        // starts from the same state as after start.
        stage->runDueActions(*dropped);
        stage->tick();
        EXPECT_EQ(journal.take(), Lines{"tick dropped"});
        stage->root().removeChild(dropped.get());
        dropped.reset();   // the last reference: the clip is gone

        // A new clip may well sit where the old one was; nothing of the old one may reach it.
        Clip& next = spawn(stage->root(), "idle", "dropped", 0, 0);
        // A handler still filed under the old address would add a line during these ticks, and a
        // surviving tween would move x away from 0.
        ticks(3);
        EXPECT_EQ(journal.take(), Lines{});
        EXPECT_EQ(next.x(), 0);
        retire(next);
    }
}

TEST_F(FrameRules, ADetachedClipKeepsItsStateButNeitherAdvancesNorRunsHandlers) {
    sym("walker", 5, "walkerCls");
    recording("walkerCls", [this](TestClip& c) {
        c.addTickHandler("tick", [this, &c] { journal.add("tick w@" + std::to_string(c.currentFrame())); });
    });
    Clip& w = start("walker", "w");
    journal.clear();
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"tick w@2", "w@2"}));

    // removeChild hands back a shared pointer. Holding it keeps the detached clip alive, so w
    // stays a valid reference while the clip is off the stage.
    ClipPtr held = stage->root().removeChild(&w);
    ASSERT_EQ(held.get(), &w);
    held->set("mark", 3);
    ticks(3);
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_EQ(held->currentFrame(), 2);
    EXPECT_TRUE(held->alive());
    // The registration stays while the clip is away and is merely not called, which is why nothing
    // has to be added again after the clip returns.
    EXPECT_TRUE(held->hasTickHandler("tick"));

    stage->root().addChild(held);
    // The clip carries on from frame 2 to frame 3. Coming back neither restarts it nor repeats the
    // action of the frame it was holding.
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"tick w@3", "w@3"}));
    EXPECT_EQ(held->num("mark"), 3);

    // Nor does it hear stage taps or lifecycle events while it is away.
    stage->addStageTapHandler(w, "tap", [this](wm::PointerEvent&) { journal.add("stage tap"); });
    stage->addLifecycleHandler(wm::LifecycleEvent::Activate, w, "up", [this](int) { journal.add("activate"); });
    // Both handlers were added while the clip was on the stage, so the silence that follows is due
    // to its absence and not to a refused registration.
    held = stage->root().removeChild(&w);
    stage->pointerDown(5, 5);
    stage->pointerUp(5, 5);
    stage->dispatchLifecycle(wm::LifecycleEvent::Activate);
    EXPECT_TRUE(journal.lines.empty());
    stage->root().addChild(held);
    // The same tap and event as before now each add one line, so nothing was stored up and
    // replayed for the time away.
    stage->pointerDown(5, 5);
    stage->pointerUp(5, 5);
    stage->dispatchLifecycle(wm::LifecycleEvent::Activate);
    EXPECT_EQ(journal.take(), (Lines{"stage tap", "activate"}));
}

TEST_F(FrameRules, AClipDetachedByAnEarlierHandlerSkipsItsHandlerThatTick) {
    sym("walker", 5, "walkerCls");
    script("walkerCls", [this](TestClip& c) { c.addTickHandler("tick", [this] { journal.add("tick w"); }); });
    sym("quiet", 1);
    Clip& remover = start("quiet", "remover");
    ClipPtr held;
    // Registered before the walker's own handler exists.
    remover.addTickHandler("detach", [&] {
        // Keeping the result means the walker is detached but still alive, so the empty journal
        // shows that being off the stage is enough to skip its handler.
        if (Clip* w = stage->root().child("w")) held = stage->root().removeChild(w);
    });
    start("walker", "w");
    // Handlers run in registration order, so the remover acts first and the walker's handler comes
    // up with its clip already detached.
    stage->tick();
    ASSERT_TRUE(held);
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(FrameRules, ATimelineChildTakenAwayByCodeIsNotRecreatedWhileItsSpanHolds) {
    sym("leaf", 1);
    wm::Symbol& s = sym("holder", 6);
    place(s, "t", "leaf", 1, 4);
    Clip& h = start("holder", "h");
    stage->tick();   // frame 2
    // The child is taken in the middle of its span, with frames 3 and 4 still to come, where a
    // check for missing children would be tempted to make it again.
    ClipPtr taken = h.removeChild(h.child("t"));
    ASSERT_TRUE(taken);

    for (int frame : {3, 4}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        stage->tick();
        EXPECT_EQ(h.currentFrame(), frame);
        EXPECT_EQ(h.child("t"), nullptr);
    }
    h.gotoAndPlay(2);   // a jump inside the span does not bring it back either
    EXPECT_EQ(h.child("t"), nullptr);
    // Frame 4 is the last of the span, so the next tick is the one that leaves it.
    h.gotoAndPlay(4);

    // Code owns it now: moved elsewhere, it outlives the end of its old span.
    stage->root().addChild(taken);
    stage->tick();   // frame 5
    // Leaving the span normally destroys the child the timeline made; a child taken by code is no
    // longer the timeline's to destroy and keeps its new parent.
    EXPECT_TRUE(taken->alive());
    EXPECT_EQ(taken->parent(), &stage->root());

    // When the span starts holding again, the timeline makes a fresh one.
    ticks(2);   // 6, 1
    ASSERT_EQ(h.currentFrame(), 1);
    ASSERT_NE(h.child("t"), nullptr);
    // The taken clip is still alive, so its address cannot have been reused, and comparing
    // pointers is enough to show that this is another instance.
    EXPECT_NE(h.child("t"), taken.get());
    EXPECT_TRUE(taken->alive());
}

}  // namespace
}  // namespace wmtest
