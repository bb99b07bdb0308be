// One touch-like pointer: what it hits, how events bubble, taps, roll-outs, stage taps, dragging
// and the pointer's position in a clip's own coordinates.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/engine_test_support.h"

namespace wmtest {
namespace {

using wm::Clip;
using wm::PointerEvent;
using wm::PointerType;

// The default set for listen(). A test that listens with it also sees events it does not expect,
// because they land in the journal too.
constexpr PointerType kAllTypes[] = {PointerType::Press, PointerType::Release, PointerType::Tap, PointerType::RollOut,
                                     PointerType::PointerLeave};

// The clips are built from the few symbols made in SetUp and put on the stage with spawn. Handlers
// write to the journal what they hear, and a test compares that list with the one it expects, so
// the order of events is checked along with their presence.
class PointerInput : public EngineTest {
protected:
    void SetUp() override {
        // Rectangles are x, y, width, height: puck's {-25, -25, 50, 50} runs from -25 to 25 on
        // both axes.
        box(sym("box100", 1), {0, 0, 100, 100});
        box(sym("box50", 1), {0, 0, 50, 50});
        sym("holder", 1);   // a container without art of its own
        box(sym("bar", 1), {0, 0, 40, 10});
        box(sym("puck", 1), {-25, -25, 50, 50});   // art centred on its origin
    }

    // Journals "<event> <clip>" for the given event types on c; consumes if asked.
    void listen(Clip& c, std::vector<PointerType> types = {std::begin(kAllTypes), std::end(kAllTypes)},
                bool consume = false) {
        // The handler takes t by value, since the loop variable is gone by the time it runs, and c
        // by reference, so the clip must outlive its handler.
        for (PointerType t : types)
            c.addPointerHandler(t, "listen", [this, t, &c, consume](PointerEvent& e) {
                // current is the clip whose handler is running. It differs from the target once an
                // event has bubbled up to a container.
                EXPECT_EQ(e.current, &c);
                journal.add(eventName(t) + " " + c.name());
                if (consume) e.consume();
            });
    }

    // Pointer steps written as a small script: 'd' down, 'm' move, 'u' up.
    struct Step {
        char op;
        double x, y;
    };
    // Coordinates are stage coordinates. A script without a 'u' leaves the pointer down after
    // run() returns, and the caller must then release it before the next script.
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.op == 'd') stage->pointerDown(s.x, s.y);
            if (s.op == 'm') stage->pointerMove(s.x, s.y);
            if (s.op == 'u') stage->pointerUp(s.x, s.y);
        }
    }
    // Sorts a copy of what was heard. The expected list is not sorted, so it has to be written in
    // order: "leave a" before "rollout a".
    static Lines sorted(Lines l) {
        std::sort(l.begin(), l.end());
        return l;
    }
};

// ---- what the pointer hits -----------------------------------------------------------------

TEST_F(PointerInput, TheTargetIsTheTopmostVisibleClipThatTakesInput) {
    // All the arrangements share one stage, spaced so that they do not overlap. A later spawn lies
    // above an earlier one: top covers 25..75, so (50, 50) hits it, while (90, 90) is past its
    // edge and falls through to bottom.
    Clip& root = stage->root();
    spawn(root, "box100", "bottom", 0, 0);
    spawn(root, "box50", "top", 25, 25);

    // The hidden clip lies exactly over the visible one, so (250, 50) gives "under" only if hidden
    // clips are skipped and the search goes on below them.
    spawn(root, "box100", "under", 200, 0);
    spawn(root, "box100", "hidden", 200, 0).setVisible(false);

    spawn(root, "box100", "under2", 400, 0);
    spawn(root, "box100", "deaf", 400, 0).setInput(false);

    // A container that takes no input is passed over; its children are not.
    wm::Symbol& deafBox = sym("deafBox", 1);
    // The container has art of its own, larger than its child. At (625, 25) the child is hit;
    // (680, 80) is inside the container's art but outside the child's 50 by 50, so nothing is.
    box(deafBox, {0, 0, 100, 100});
    deafBox.input = false;
    Clip& deafHolder = spawn(root, "deafBox", "deafHolder", 600, 0);
    spawn(deafHolder, "box50", "ear", 0, 0);

    // A hidden container hides its children from the pointer too.
    Clip& hiddenHolder = spawn(root, "holder", "hiddenHolder", 800, 0);
    spawn(hiddenHolder, "box50", "ghost", 0, 0);
    hiddenHolder.setVisible(false);

    // A container is hit only through its children's art, not its bounds.
    Clip& group = spawn(root, "holder", "group", 0, 300);
    // The two children cover x 0..50 and 200..250. (100, 325) is within the group's overall bounds
    // but in the gap between them, and must hit nothing.
    spawn(group, "box50", "left", 0, 0);
    spawn(group, "box50", "right", 200, 0);

    // An explicit hit rectangle replaces the art for hitting.
    wm::Symbol& padded = sym("padded", 1);
    box(padded, {0, 0, 20, 20});
    // Larger than the 20 by 20 art: (480, 380) is (80, 80) in the clip, off the art but inside the
    // rectangle, so it hits.
    padded.hitArea = wm::Rect{0, 0, 100, 100};
    spawn(root, "padded", "padded", 400, 300);
    wm::Symbol& trimmed = sym("trimmed", 1);
    box(trimmed, {0, 0, 100, 100});
    // Smaller than the art: (650, 350) is (50, 50) in the clip, on the art but outside the
    // rectangle, so it misses. Together with the padded clip this shows that the rectangle
    // replaces the art rather than adding to it.
    trimmed.hitArea = wm::Rect{0, 0, 10, 10};
    spawn(root, "trimmed", "trimmed", 600, 300);

    // Scaled by 2, the 50 by 50 box covers x 0..100 and y 500..600, so (90, 590) hits and (110,
    // 510) does not.
    spawn(root, "box50", "scaled", 0, 500).setScaleX(2);
    root.child("scaled")->setScaleY(2);
    // A quarter turn takes (x, y) in the clip to (-y, x), so the 40 by 10 bar hangs to the left of
    // its origin. (330, 505) would lie on the bar if it were not turned, and must miss.
    spawn(root, "bar", "turned", 300, 500).setRotation(90);   // covers x 290..300, y 500..540

    struct Case {
        double x, y;
        const char* hit;   // "" for the bare stage
    };
    const Case cases[] = {
        {50, 50, "top"},          {10, 10, "bottom"},        {90, 90, "bottom"},
        {250, 50, "under"},       {450, 50, "under2"},       {625, 25, "ear"},
        {680, 80, ""},            {825, 25, ""},             {25, 325, "left"},
        {225, 325, "right"},      {100, 325, ""},            {480, 380, "padded"},
        {405, 305, "padded"},     {605, 305, "trimmed"},     {650, 350, ""},
        {90, 590, "scaled"},      {110, 510, ""},            {295, 530, "turned"},
        {330, 505, ""},           {1200, 700, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        // hitTest gives null where no clip is hit; the comparison below turns that into an empty
        // name instead of reading through the pointer.
        Clip* hit = stage->hitTest(c.x, c.y);
        EXPECT_EQ(hit ? hit->name() : std::string(), c.hit);
    }
}

TEST_F(PointerInput, OnlyTheArtOfTheCurrentFrameIsHit) {
    wm::Symbol& s = sym("blinker", 2);
    // The art is on frame 2 only, so the clip has nothing to hit on frame 1.
    box(s, {0, 0, 50, 50}, 2, 2);
    Clip& blink = spawn(stage->root(), "blinker", "blink", 100, 100);
    // Held on frame 1, so that the first check does not depend on playback.
    blink.stop();
    EXPECT_EQ(stage->hitTest(125, 125), nullptr);
    // No tick comes between the jump and the check: the hit test must use the new frame at once.
    blink.gotoAndStop(2);
    EXPECT_EQ(stage->hitTest(125, 125), &blink);
}

// ---- bubbling ------------------------------------------------------------------------------

TEST_F(PointerInput, EventsBubbleUpTheContainersUntilConsumed) {
    // The consumer's own line is part of what is heard, because its handler writes to the journal
    // before it consumes. Consuming only keeps the event from the containers further out: with
    // "inner", leaf and inner hear it and outer does not.
    struct Case {
        const char* consumer;
        Lines heard;
    };
    const Case cases[] = {
        {"", {"press leaf", "press inner", "press outer"}},
        {"leaf", {"press leaf"}},
        {"inner", {"press leaf", "press inner"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("consumed by ") + k.consumer);
        Clip& outer = spawn(stage->root(), "holder", "outer", 0, 0);
        Clip& inner = spawn(outer, "holder", "inner", 10, 10);
        Clip& leaf = spawn(inner, "box50", "leaf", 10, 10);   // stage 20..70
        for (Clip* c : {&leaf, &inner, &outer}) {
            c->addPointerHandler(PointerType::Press, "listen", [this, c, &leaf, &k](PointerEvent& e) {
                // While the event climbs, the target stays the leaf and only current changes. The
                // position also stays in stage coordinates, (30, 40) for each container, though in
                // the leaf's own coordinates it is (10, 20).
                EXPECT_EQ(e.target, &leaf);
                EXPECT_EQ(e.current, c);
                EXPECT_EQ(e.type, PointerType::Press);
                EXPECT_DOUBLE_EQ(e.stageX, 30);
                EXPECT_DOUBLE_EQ(e.stageY, 40);
                journal.add("press " + c->name());
                if (c->name() == k.consumer) e.consume();
            });
        }
        stage->pointerDown(30, 40);
        stage->pointerUp(30, 40);
        EXPECT_EQ(journal.take(), k.heard);
        // Each case builds its own nest. Taking it away here keeps the clips and handlers of one
        // case from answering the press of the next.
        retire(outer);
    }
}

// ---- taps ----------------------------------------------------------------------------------

TEST_F(PointerInput, ATapNeedsPressAndReleaseOnTheSameClip) {
    Clip& a = spawn(stage->root(), "box100", "a", 0, 0);
    Clip& b = spawn(stage->root(), "box100", "b", 200, 0);
    // RollOut and PointerLeave are left out, so scripts that move off a clip list only presses,
    // releases and taps.
    for (Clip* c : {&a, &b}) listen(*c, {PointerType::Press, PointerType::Release, PointerType::Tap});

    struct Case {
        const char* what;
        std::vector<Step> steps;
        Lines heard;
    };
    // What counts is the clip under the press and the clip under the release; the way between them
    // does not. x = 150 is in the gap between a (0..100) and b (200..300), yet going there and
    // back to a still gives a tap. A release is heard by the clip under it, even when the press
    // was elsewhere.
    const Case cases[] = {
        {"press and release on a", {{'d', 50, 50}, {'u', 50, 50}}, {"press a", "release a", "tap a"}},
        {"moving within a", {{'d', 50, 50}, {'m', 80, 20}, {'u', 80, 20}}, {"press a", "release a", "tap a"}},
        {"press a, release b", {{'d', 50, 50}, {'m', 250, 50}, {'u', 250, 50}}, {"press a", "release b"}},
        {"off a and back", {{'d', 50, 50}, {'m', 150, 50}, {'m', 60, 50}, {'u', 60, 50}}, {"press a", "release a", "tap a"}},
        {"press stage, release a", {{'d', 150, 50}, {'m', 50, 50}, {'u', 50, 50}}, {"release a"}},
        {"press a, release on the stage", {{'d', 50, 50}, {'m', 150, 50}, {'u', 150, 50}}, {"press a"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        run(k.steps);
        EXPECT_EQ(journal.take(), k.heard);
    }
}

TEST_F(PointerInput, RollOutAndLeaveFireOnTheClipThePressedPointerMovesOff) {
    Clip& a = spawn(stage->root(), "box100", "a", 0, 0);
    Clip& b = spawn(stage->root(), "box100", "b", 200, 0);
    for (Clip* c : {&a, &b}) listen(*c, {PointerType::RollOut, PointerType::PointerLeave});

    struct Case {
        const char* what;
        std::vector<Step> steps;
        Lines heard;   // compared sorted: the two events of one move come in either order
    };
    // The events come with the step that crosses the edge, so a second move over the bare stage
    // adds nothing, while coming back and leaving again gives a second pair. Without a press, or
    // after the release, crossing an edge is silent.
    const Case cases[] = {
        {"moving within a", {{'d', 50, 50}, {'m', 90, 90}}, {}},
        {"off a onto the stage", {{'d', 50, 50}, {'m', 150, 50}}, {"leave a", "rollout a"}},
        {"further over the stage", {{'d', 50, 50}, {'m', 150, 50}, {'m', 160, 80}}, {"leave a", "rollout a"}},
        {"off a onto b", {{'d', 50, 50}, {'m', 250, 50}}, {"leave a", "rollout a"}},
        {"off, back on, off again",
         {{'d', 50, 50}, {'m', 150, 50}, {'m', 50, 50}, {'m', 150, 50}},
         {"leave a", "leave a", "rollout a", "rollout a"}},
        {"hovering without a press", {{'m', 50, 50}, {'m', 150, 50}, {'m', 250, 50}, {'m', 350, 50}}, {}},
        {"moving after the release", {{'d', 50, 50}, {'u', 50, 50}, {'m', 150, 50}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        run(k.steps);
        EXPECT_EQ(sorted(journal.take()), k.heard);
        // Some scripts end with the pointer still down. It is released where it is, so that the
        // next case starts with a fresh press, and the journal is then emptied of whatever the
        // release brought.
        if (stage->pointerIsDown()) stage->pointerUp(stage->pointer().x, stage->pointer().y);
        journal.clear();
    }
}

TEST_F(PointerInput, AHoveringMouseDoesNothing) {
    Clip& a = spawn(stage->root(), "box100", "a", 0, 0);
    listen(a);
    stage->addStageTapHandler(a, "stage", [this](PointerEvent&) { journal.add("stage tap"); });
    run({{'m', 50, 50}, {'m', 150, 50}, {'m', 50, 50}, {'m', 60, 60}});
    EXPECT_FALSE(stage->pointerIsDown());
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty journal.
    EXPECT_TRUE(journal.lines.empty()) << journal.lines.front();

    // The next real press is an ordinary one.
    tap(50, 50);
    // The order matters too: release comes before tap, and the clip's own tap handler runs before
    // the stage's.
    EXPECT_EQ(journal.take(), (Lines{"press a", "release a", "tap a", "stage tap"}));
}

TEST_F(PointerInput, AStageTapHandlerSeesEveryTap) {
    Clip& a = spawn(stage->root(), "box100", "a", 0, 0);
    spawn(stage->root(), "box100", "b", 200, 0);
    a.addPointerHandler(PointerType::Tap, "mine", [this](PointerEvent& e) {
        journal.add("tap a");
        e.consume();   // consuming stops the bubbling, not the stage's view of the tap
    });
    // The handler is registered with a but hears taps on b and on the bare stage as well. In the
    // last case the event has no target, hence the null check.
    stage->addStageTapHandler(a, "watch", [this](PointerEvent& e) {
        journal.add("stage tap on " + (e.target ? e.target->name() : std::string("stage")));
    });

    struct Case {
        const char* what;
        std::vector<Step> steps;
        Lines heard;
    };
    // A stage tap follows the same rule as a clip's tap: press and release must find the same
    // thing. The bare stage counts as one thing, so (600, 400) to (700, 450) is a tap, but
    // pressing the stage and releasing on a is not.
    const Case cases[] = {
        {"tap on a", {{'d', 50, 50}, {'u', 50, 50}}, {"tap a", "stage tap on a"}},
        {"tap on b", {{'d', 250, 50}, {'u', 250, 50}}, {"stage tap on b"}},
        {"tap on the bare stage", {{'d', 600, 400}, {'u', 600, 400}}, {"stage tap on stage"}},
        {"moving over the bare stage", {{'d', 600, 400}, {'m', 700, 450}, {'u', 700, 450}}, {"stage tap on stage"}},
        {"press a, release b", {{'d', 50, 50}, {'m', 250, 50}, {'u', 250, 50}}, {}},
        {"press on the stage, release on a", {{'d', 600, 400}, {'m', 50, 50}, {'u', 50, 50}}, {}},
        {"off a and back", {{'d', 50, 50}, {'m', 150, 50}, {'m', 50, 50}, {'u', 50, 50}}, {"tap a", "stage tap on a"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        run(k.steps);
        EXPECT_EQ(journal.take(), k.heard);
    }
}

TEST_F(PointerInput, APressThatReplacesItsClipGivesNoTap) {
    // Both frames show a box100 named btn in the same place, so only the identity of the instance
    // tells them apart.
    wm::Symbol& host = sym("host", 2);
    place(host, "btn", "box100", 1, 1);
    place(host, "btn", "box100", 2, 2);   // same name, same place, another instance
    Clip& h = spawn(stage->root(), "host", "host", 0, 0);
    h.stop();
    Clip* first = h.child("btn");
    ASSERT_NE(first, nullptr);
    stage->addStageTapHandler(h, "watch", [this](PointerEvent&) { journal.add("stage tap"); });
    // The jump to frame 2 happens inside the press handler, so the clip that was pressed is
    // replaced while its press is still being delivered.
    first->addPointerHandler(PointerType::Press, "go", [this, &h](PointerEvent&) {
        journal.add("press first");
        h.gotoAndStop(2);
    });
    first->addPointerHandler(PointerType::Tap, "tap", [this](PointerEvent&) { journal.add("tap first"); });

    stage->pointerDown(50, 50);
    Clip* second = h.child("btn");
    ASSERT_NE(second, nullptr);
    // The test means something only if the jump really made a new instance. From here on first is
    // compared but no longer used.
    ASSERT_NE(second, first);
    // These can be added only now, since the second instance did not exist before the press.
    for (PointerType t : {PointerType::Release, PointerType::Tap})
        second->addPointerHandler(t, "listen", [this, t](PointerEvent&) { journal.add(eventName(t) + " second"); });
    stage->pointerUp(50, 50);
    // The release goes to the clip now under the pointer, but that is not the one pressed, so
    // neither the clip's tap nor the stage tap follows.
    EXPECT_EQ(journal.take(), (Lines{"press first", "release second"}));
}

// ---- dragging ------------------------------------------------------------------------------

TEST_F(PointerInput, DraggingFollowsThePointerCentredOrKeepingTheOffset) {
    struct Case {
        bool lockCenter;
        double x1, y1, x2, y2;   // the piece's position in its parent after each move
    };
    // The parent sits at (50, 0) scaled 2; the piece at (10, 10) in it, pressed at stage (100, 60),
    // i.e. (25, 30) in the parent: the offset is (15, 20). The piece's art is centred on its
    // origin, so "centred" puts the origin on the pointer.
    const Case cases[] = {
        {true, 125, 100, 175, 50},
        {false, 110, 80, 160, 30},
    };
    // Stage (300, 200) is ((300 - 50) / 2, 200 / 2) = (125, 100) in the parent, which is the
    // centred result; less the offset (15, 20) it is (110, 80). In the same way (400, 100) gives
    // (175, 50) and (160, 30).
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lockCenter ? "centred" : "keeping the offset");
        Clip& parent = spawn(stage->root(), "holder", "parent", 50, 0);
        parent.setScaleX(2);
        parent.setScaleY(2);
        Clip& piece = spawn(parent, "puck", "piece", 10, 10);
        piece.addPointerHandler(PointerType::Press, "grab",
                                [&piece, &k](PointerEvent&) { piece.startDrag(k.lockCenter); });

        stage->pointerDown(100, 60);
        // As placed, the piece's origin is at stage (70, 20) and its scaled art reaches 50 to each
        // side, so it covers x 20..120 and y -30..70.
        EXPECT_EQ(stage->hitTest(100, 60), &piece);
        stage->pointerMove(300, 200);
        stage->tick();
        EXPECT_NEAR(piece.x(), k.x1, 1e-9);
        EXPECT_NEAR(piece.y(), k.y1, 1e-9);
        stage->pointerMove(400, 100);
        stage->tick();
        EXPECT_NEAR(piece.x(), k.x2, 1e-9);
        EXPECT_NEAR(piece.y(), k.y2, 1e-9);

        // Dragging stops while the pointer is still down. The next move is far away, at (225, 250)
        // in the parent, so a piece that still followed would be noticed.
        piece.stopDrag();
        stage->pointerMove(500, 500);
        stage->tick();
        EXPECT_NEAR(piece.x(), k.x2, 1e-9) << "stopped dragging";
        EXPECT_NEAR(piece.y(), k.y2, 1e-9);
        stage->pointerUp(500, 500);
        retire(parent);
    }
}

// ---- the pointer in a clip's coordinates ---------------------------------------------------

TEST_F(PointerInput, MousePositionIsInTheClipsOwnCoordinates) {
    struct Xf {
        double x, y, sx, sy, rot;
    };
    struct Case {
        const char* what;
        Xf parent, clip;
        double px, py;       // pointer on the stage
        double lx, ly;       // expected in the clip
    };
    const Xf none{0, 0, 1, 1, 0};
    // The stage point goes through the parent's inverse and then the clip's. Rotated a quarter:
    // (90, 80) is (-10, 30) from the origin, which turned back is (30, 10). Inside the rotated
    // parent: (180, 190) is (-20, -10) from its origin, turned back (20, 10), less the clip's (10,
    // 0) gives (10, 10).
    const Case cases[] = {
        {"moved", none, {100, 50, 1, 1, 0}, 120, 70, 20, 20},
        {"scaled", none, {100, 50, 2, 2, 0}, 120, 70, 10, 10},
        {"scaled unevenly", none, {100, 50, 2, 0.5, 0}, 120, 70, 10, 40},
        {"rotated a quarter", none, {100, 50, 1, 1, 90}, 90, 80, 30, 10},
        {"inside a scaled parent", {100, 0, 2, 2, 0}, {10, 20, 1, 1, 0}, 140, 60, 10, 10},
        {"inside a rotated parent", {200, 200, 1, 1, 180}, {10, 0, 1, 1, 0}, 180, 190, 10, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip& parent = spawn(stage->root(), "holder", "parent", k.parent.x, k.parent.y);
        parent.setScaleX(k.parent.sx);
        parent.setScaleY(k.parent.sy);
        parent.setRotation(k.parent.rot);
        // A holder has no art, so the pointer does not hit this clip: its mouse position must be
        // right all the same.
        Clip& c = spawn(parent, "holder", "c", k.clip.x, k.clip.y);
        c.setScaleX(k.clip.sx);
        c.setScaleY(k.clip.sy);
        c.setRotation(k.clip.rot);

        stage->pointerDown(k.px, k.py);
        EXPECT_DOUBLE_EQ(stage->pointer().x, k.px);
        EXPECT_DOUBLE_EQ(stage->pointer().y, k.py);
        EXPECT_NEAR(c.mouseX(), k.lx, 1e-9);
        EXPECT_NEAR(c.mouseY(), k.ly, 1e-9);

        // A move of the pressed pointer is seen at once.
        stage->pointerMove(k.px + 10, k.py);
        wm::Point expected = c.stageToLocal({k.px + 10, k.py});
        EXPECT_NEAR(c.mouseX(), expected.x, 1e-9);
        EXPECT_NEAR(c.mouseY(), expected.y, 1e-9);
        // Guards against both values being stale: they would then agree with each other. Ten stage
        // units are still 5 in the clip at scale 2, the smallest change among the cases.
        EXPECT_GT(std::abs(expected.x - k.lx) + std::abs(expected.y - k.ly), 1.0);
        stage->pointerUp(k.px + 10, k.py);
        retire(parent);
    }
}

}  // namespace
}  // namespace wmtest
