// What the engine keeps from one query to the next so that a tick stays cheap: stage matrices
// (dropped by any change of the clip, an ancestor or its place in the tree), the walk over the
// children in the action phase (as if over a copy taken when it begins), interned names, and
// the one-pass depth sort. Each must give exactly what working everything out afresh gives.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/engine_test_support.h"

namespace wmtest {
namespace {

using wm::Clip;
using wm::Matrix;
using wm::Point;

// ---- kept stage matrices ---------------------------------------------------------------------

class KeptMatrices : public EngineTest {
protected:
    void SetUp() override {
        box(sym("box10", 1), {0, 0, 10, 10});
        sym("holder", 1);
        // "keyed" moves its child "k" from x 0 at frame 1 to x 30 at frame 4.
        wm::Symbol& keyed = sym("keyed", 4);
        wm::Placement& p = place(keyed, "k", "box10", 1, 4);
        p.keys = {{1, 0, 0, 1, 1, 0, 1}, {4, 30, 0, 1, 1, 0, 1}};
    }

    // The stage matrix worked out from the transform values alone, leaf first.
    Matrix fresh(const Clip& c) const {
        Matrix m = Matrix::compose(c.x(), c.y(), c.scaleX(), c.scaleY(), c.rotation());
        for (const Clip* p = c.parent(); p && p != &stage->root(); p = p->parent())
            m = Matrix::compose(p->x(), p->y(), p->scaleX(), p->scaleY(), p->rotation()) * m;
        return m;
    }
    void expectFresh(const Clip& c) const {
        Matrix want = fresh(c);
        Point got = c.localToStage({3, 7}), expected = want.apply({3, 7});
        EXPECT_NEAR(got.x, expected.x, 1e-9);
        EXPECT_NEAR(got.y, expected.y, 1e-9);
        if (c.numChildren() == 0 && !c.ownBounds().empty()) {   // a box alone: its 10 x 10
            wm::Rect b = c.stageBounds(), wb = want.mapRect({0, 0, 10, 10});
            EXPECT_NEAR(b.x, wb.x, 1e-9);
            EXPECT_NEAR(b.y, wb.y, 1e-9);
            EXPECT_NEAR(b.w, wb.w, 1e-9);
            EXPECT_NEAR(b.h, wb.h, 1e-9);
        }
        Point back = c.stageToLocal(expected);
        EXPECT_NEAR(back.x, 3, 1e-9);
        EXPECT_NEAR(back.y, 7, 1e-9);
    }
};

TEST_F(KeptMatrices, AnyChangeAboveOrOfTheClipShowsInItsStagePlace) {
    struct Tree {
        Clip* a;     // on the stage
        Clip* b;     // a's child
        Clip* leaf;  // b's child, the clip asked about
        Clip* other; // a second holder on the stage, elsewhere
    };
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
    };
    const Case cases[] = {
        {"the clip moves", [](Tree& t) { t.leaf->setX(17); }},
        {"the clip turns", [](Tree& t) { t.leaf->setRotation(30); }},
        {"the parent scales", [](Tree& t) { t.b->setScaleY(0.5); }},
        {"the grandparent turns", [](Tree& t) { t.a->setRotation(-45); }},
        {"the grandparent moves by setProp", [](Tree& t) { t.a->setProp(wm::Prop::Y, 222); }},
        {"the grandparent's width is set", [](Tree& t) { t.a->setWidth(55); }},
        {"the parent moves to another holder", [](Tree& t) { t.other->addChild(t.b->shared_from_this()); }},
        {"the clip moves to another holder",
         [](Tree& t) { t.other->addChildAt(t.leaf->shared_from_this(), 0); }},
        {"the parent is taken off the stage", [](Tree& t) { t.a->removeChild(t.b); }},
        {"the parent moves and is then taken off",
         [](Tree& t) {
             t.b->setX(-60);
             t.a->removeChild(t.b);
         }},
        {"a sibling of the parent moves", [](Tree& t) { t.other->setX(999); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Tree t{};
        t.a = &spawn(stage->root(), "holder", "a", 100, 50);
        t.a->setRotation(10);
        t.b = &spawn(*t.a, "holder", "b", 20, 5);
        t.b->setScaleX(2);
        t.leaf = &spawn(*t.b, "box10", "leaf", 4, 4);
        t.other = &spawn(stage->root(), "holder", "other", -300, 80);
        t.other->setScaleX(3);
        // Asked once, so that whatever is kept is there before the change.
        expectFresh(*t.leaf);
        std::vector<wm::ClipPtr> hold{t.b->shared_from_this(), t.leaf->shared_from_this()};
        k.change(t);
        expectFresh(*t.leaf);
        expectFresh(*t.b);
        retire(*t.a);
        retire(*t.other);
    }
}

TEST_F(KeptMatrices, ATimelineKeyAndATweenMoveWhatTheOverlapTestSees) {
    Clip& target = spawn(stage->root(), "box10", "target", 25, 0);
    Clip& keyed = spawn(stage->root(), "keyed", "keyed", 0, 0);
    Clip* k = keyed.child("k");
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(wm::Stage::overlaps(*k, target));
    ticks(3);   // frame 4: k at x 30
    EXPECT_EQ(keyed.currentFrame(), 4);
    EXPECT_TRUE(wm::Stage::overlaps(*k, target));
    expectFresh(*k);
    keyed.gotoAndStop(1);
    EXPECT_FALSE(wm::Stage::overlaps(*k, target));

    // A tween of the parent's rotation turns the child with it, tick by tick.
    keyed.tween(wm::Prop::Rotation, 0, 90, 0.1, wm::Ease::Linear);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("tween tick " + std::to_string(i));
        expectFresh(*k);
        stage->tick();
    }
    EXPECT_NEAR(keyed.rotation(), 90, 1e-9);
    expectFresh(*k);
}

// ---- the action phase's walk over the children -------------------------------------------------

class ChildWalk : public EngineTest {
protected:
    // "row" holds a, b and c (each 3 frames, journalling every frame); "side" is its sibling.
    void SetUp() override {
        sym("step", 3, "rec");
        sym("holder", 1);
        wm::Symbol& row = sym("row", 1);
        place(row, "a", "step", 1, 1);
        place(row, "b", "step", 1, 1);
        place(row, "c", "step", 1, 1);
        wm::Symbol& top = sym("top", 1);
        place(top, "row", "row", 1, 1);
        place(top, "side", "holder", 1, 1);
    }
};

TEST_F(ChildWalk, ChangesMadeByAnActionLeaveTheWalkOverTheChildrenItBeganWith) {
    struct Case {
        const char* what;
        // Runs in a's frame-2 action; gets the top clip and its row.
        std::function<void(Clip& top, Clip& row)> inA;
        Lines want;            // the actions of the tick in which a enters frame 2
        Lines nextTick = {};   // and of the tick after (empty: not checked)
    };
    const Case cases[] = {
        {"nothing changes", [](Clip&, Clip&) {}, {"a@2", "b@2", "c@2"}},
        {"a later sibling is taken away", [](Clip&, Clip& row) { row.removeChild(row.child("b")); },
         {"a@2", "c@2"}},
        {"a later sibling moves to the front", [](Clip&, Clip& row) { row.setChildIndex(row.child("c"), 0); },
         {"a@2", "b@2", "c@2"}},
        {"the row is sorted backwards",
         [](Clip&, Clip& row) {
             row.child("a")->setY(3);
             row.child("b")->setY(2);
             row.child("c")->setY(1);
             row.sortChildren([](const Clip& x, const Clip& y) { return x.y() < y.y(); });
         },
         {"a@2", "b@2", "c@2"}, {"c@3", "b@3", "a@3"}},
        {"a later sibling moves under the row's later sibling",
         [](Clip& top, Clip& row) { top.child("side")->addChild(row.child("b")->shared_from_this()); },
         {"a@2", "c@2", "b@2"}},
        {"an earlier sibling is made and put on top",
         [this](Clip&, Clip& row) { row.addChildAt(stage->instantiate(*movie->symbol("step"), "n"), 0); },
         {"a@2", "b@2", "c@2"}, {"n@1", "a@3", "b@3", "c@3"}},
        {"the row itself is taken off the stage",
         [this](Clip& top, Clip& row) { retired.push_back(top.removeChild(&row)); },
         {"a@2", "b@2", "c@2"}, {}},
    };
    recording("rec");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip& top = start("top", "top");
        Clip* row = top.child("row");
        ASSERT_NE(row, nullptr);
        Clip* a = row->child("a");
        ASSERT_NE(a, nullptr);
        auto inA = k.inA;
        a->onFrame(2, [&top, row, inA, this] {
            journal.add("a@2");
            inA(top, *row);
        });
        journal.clear();
        stage->tick();
        EXPECT_EQ(journal.take(), k.want);
        if (!k.nextTick.empty()) {
            stage->tick();
            EXPECT_EQ(journal.take(), k.nextTick);
        }
        if (top.parent()) retire(top);
    }
}

TEST_F(ChildWalk, AClipMadeDuringTheActionsRunsItsFrameOneWhereverItIsPut) {
    // c's frame-2 action makes "n" and puts it under a clip the walk has passed, one it has not
    // reached yet, or nowhere until the next tick is over.
    struct Case {
        const char* where;
        const char* holder;   // child of the top clip, or of the row; null: kept off the stage
        Lines thisTick, nextTick, tickAfter;
    };
    const Case cases[] = {
        {"under the row's first child, already passed", "a", {"c@2"}, {"a@3", "n@1", "b@3", "c@3"}, {}},
        {"under the row's later sibling", "side", {"c@2", "n@1"}, {"a@3", "b@3", "c@3", "n@2"}, {}},
        {"off the stage for a tick, then under the row's later sibling", nullptr, {"c@2"},
         {"a@3", "b@3", "c@3"}, {"a@1", "b@1", "c@1", "n@1"}},
    };
    recording("rec");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        Clip& top = start("top", "top");
        Clip* row = top.child("row");
        ASSERT_NE(row, nullptr);
        wm::ClipPtr made;
        Clip* c = row->child("c");
        c->onFrame(2, [&] {
            journal.add("c@2");
            made = stage->instantiate(*movie->symbol("step"), "n");
            if (!k.holder) return;
            Clip* holder = top.child(k.holder) ? top.child(k.holder) : row->child(k.holder);
            holder->addChild(made);
        });
        journal.clear();
        stage->tick();
        // Only c's line and n's: a and b are journalled too, as every tick.
        auto only = [](Lines lines) {
            Lines out;
            for (auto& l : lines)
                if (l[0] == 'c' || l[0] == 'n') out.push_back(l);
            return out;
        };
        EXPECT_EQ(only(journal.take()), k.thisTick);
        stage->tick();
        EXPECT_EQ(journal.take(), k.nextTick);
        if (!k.holder) top.child("side")->addChild(made);
        if (!k.tickAfter.empty()) {
            stage->tick();
            EXPECT_EQ(journal.take(), k.tickAfter);
        }
        retire(top);
    }
}

TEST_F(ChildWalk, AJumpThatRemovesLaterSiblingsSkipsTheirActions) {
    // "span" shows a on frames 1-3 and b on frames 1-2; a's frame-2 action jumps its parent to 3.
    sym("leafy", 3, "rec");
    wm::Symbol& span = sym("span", 3);
    place(span, "a", "leafy", 1, 3);
    place(span, "b", "leafy", 1, 2);
    recording("rec");
    Clip& s = start("span", "s");
    s.stop();
    Clip* a = s.child("a");
    ASSERT_NE(a, nullptr);
    a->onFrame(2, [&s, this] {
        journal.add("a@2");
        s.gotoAndStop(3);
    });
    journal.clear();
    stage->tick();
    EXPECT_EQ(journal.take(), (Lines{"a@2", "removed b"}));
    EXPECT_EQ(childNames(s), (Lines{"a"}));
}

TEST_F(ChildWalk, AClipThatStartsPlayingDeepInAStillTreeMovesOnTheNextTick) {
    // Everything under "top" is stopped and has been left alone for some ticks when one of
    // these sets a clip going again.
    struct Case {
        const char* how;
        std::function<void(Clip& top, Clip& row)> start;
        const char* moved;   // the clip that should be on frame 2 after one more tick
    };
    const Case cases[] = {
        {"play()", [](Clip&, Clip& row) { row.child("b")->play(); }, "b"},
        {"gotoAndPlay", [](Clip&, Clip& row) { row.child("c")->gotoAndPlay(1); }, "c"},
        {"a playing clip put under a still one",
         [](Clip& top, Clip& row) {
             wm::ClipPtr a = row.removeChild(row.child("a"));
             a->play();
             top.child("side")->addChild(a);
         },
         "a"},
    };
    recording("rec");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        Clip& top = start("top", "top");
        Clip* row = top.child("row");
        ASSERT_NE(row, nullptr);
        for (const char* n : {"a", "b", "c"}) row->child(n)->stop();
        ticks(3);
        for (const char* n : {"a", "b", "c"}) EXPECT_EQ(row->child(n)->currentFrame(), 1) << n;
        k.start(top, *row);
        Clip* moved = row->child(k.moved) ? row->child(k.moved) : top.child("side")->child(k.moved);
        ASSERT_NE(moved, nullptr);
        stage->tick();
        EXPECT_EQ(moved->currentFrame(), 2);
        stage->tick();
        EXPECT_EQ(moved->currentFrame(), 3);
        retire(top);
    }
}

// ---- names -------------------------------------------------------------------------------------

TEST(Names, EqualTextsAreOneNameAndEveryTextComesBack) {
    // Enough names to make the table grow several times.
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back("field_" + std::to_string(i * 7919));
    texts.push_back("a");
    texts.push_back("a name longer than the short-string buffer of the library");
    std::vector<wm::Name> names;
    for (auto& t : texts) names.emplace_back(t);
    std::set<std::uint32_t> ids;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(names[i].str(), texts[i]);
        EXPECT_EQ(wm::Name(texts[i].c_str()), names[i]);
        ids.insert(names[i].id());
    }
    EXPECT_EQ(ids.size(), texts.size());
    EXPECT_EQ(wm::Name(""), wm::Name());
    EXPECT_FALSE(wm::Name::serial(1) == wm::Name("#1"));
}

class NamedState : public EngineTest {};

TEST_F(NamedState, FieldsAreFoundByTheirTextHoweverItIsSpelt) {
    sym("plain", 1);
    Clip& c = start("plain", "c");
    Clip& other = start("plain", "other");
    const std::string dynamic = std::string("zu") + "stand";
    c.set(dynamic, "wartet");
    c.set("kraft", 2.5);
    c.set("ziel", &other);
    c.set("zahl", 3);

    EXPECT_EQ(c.str("zustand"), "wartet");
    EXPECT_DOUBLE_EQ(c.num(std::string("kraft")), 2.5);
    EXPECT_EQ(c.clipRef("ziel"), &other);
    EXPECT_DOUBLE_EQ(c.num("zahl"), 3);
    // The wrong kind or an unknown field reads as nothing.
    EXPECT_EQ(c.str("kraft"), "");
    EXPECT_DOUBLE_EQ(c.num("zustand"), 0);
    EXPECT_EQ(c.clipRef("nirgends"), nullptr);
    EXPECT_FALSE(c.has("nirgends"));

    c.unset("kraft");
    c.unset("nirgends");
    EXPECT_FALSE(c.has("kraft"));
    c.set("zustand", 1.0);   // a field may change its kind
    EXPECT_DOUBLE_EQ(c.num("zustand"), 1);

    std::vector<std::string> keys;
    for (const auto& [name, value] : c.fields()) keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"zahl", "ziel", "zustand"}));
}

TEST_F(NamedState, ATweenNeverTakesTheKeyOfAClassesHandler) {
    sym("plain", 1);
    Clip& c = start("plain", "c");
    int runs = 0;
    c.addTickHandler("#1", [&runs] { ++runs; });
    c.tween(wm::Prop::X, 0, 10, 1, wm::Ease::Linear);
    stage->tick();
    EXPECT_EQ(runs, 1);
    EXPECT_GT(c.x(), 0);
    c.removeTickHandler("#1");
    double x = c.x();
    stage->tick();
    EXPECT_EQ(runs, 1);
    EXPECT_GT(c.x(), x);   // the tween goes on
}

// ---- the depth sort ----------------------------------------------------------------------------

class DepthSort : public EngineTest {};

TEST_F(DepthSort, ChildrenAreOrderedByTheKeyAndEqualOnesKeepTheirOrder) {
    box(sym("box10", 1), {0, 0, 10, 10});
    sym("holder", 1);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> childrenAndY;
        Lines want;
    };
    const Case cases[] = {
        {"already in order", {{"a", 1}, {"b", 2}, {"c", 3}}, {"a", "b", "c"}},
        {"backwards", {{"a", 3}, {"b", 2}, {"c", 1}}, {"c", "b", "a"}},
        {"ties keep their order", {{"a", 5}, {"b", 1}, {"c", 5}, {"d", 1}}, {"b", "d", "a", "c"}},
        {"one child", {{"a", 0}}, {"a"}},
        {"none", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip& world = spawn(stage->root(), "holder", "world", 0, 0);
        for (auto& [name, y] : k.childrenAndY) spawn(world, "box10", name, 0, y);
        world.sortChildren([](const Clip& a, const Clip& b) { return a.y() < b.y(); });
        EXPECT_EQ(childNames(world), k.want);
        for (auto& ch : world.children()) EXPECT_EQ(ch->parent(), &world);
        retire(world);
    }
}

}  // namespace
}  // namespace wmtest
