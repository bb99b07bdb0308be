// The feeding objectives: what their zones offer and to whom, what each stage does, what the
// eaten object becomes, the pig's walk-off and the culling of staged objects.
#include <set>
#include <vector>

#include "feeding_fixture.h"
#include "runtime/content.h"
#include "world_fixture.h"

using namespace feedtest;
using wm::Clip;

namespace {

class Feeding : public FeedingLevel {};

// Each zone shows its button only to a character standing in it with the kind its objective
// takes; the wood zone keeps the carried wood from being put down while it shows.
TEST_F(Feeding, ZonesOfferOnlyTheWantedKindInside) {
    struct Zone {
        const Objective* objective;
        bool locksPutDown;
    };
    const Zone zones[] = {{&kPig, false}, {&kFire, true}, {&kBeaver, true}};
    const char* kinds[] = {"nichts", "apfel", "apfelrot", "apfelgelb", "holz"};
    for (const Zone& z : zones) {
        const Objective& o = *z.objective;
        for (const char* kind : kinds) {
            for (bool inside : {true, false}) {
                SCOPED_TRACE(testing::Message() << o.name << " with " << kind << (inside ? " inside" : " outside"));
                root().set("kann_objekt_ablegen", "ja");
                root().set("charatraegt", kind);
                // Outside: just past the zone's right edge (the shadow is 80 px wide).
                standAt(inside ? o.x + 100 : o.x + 150 + 41, o.y);
                ticks(1);
                bool offered = inside && std::string(kind) == o.wants;
                EXPECT_EQ(buttonShown(o), offered);
                EXPECT_EQ(field("kann_objekt_ablegen"), offered && z.locksPutDown ? "nein" : "ja");
            }
        }
    }
}

// The wood zone gives the put-down back as its button goes away, and only then: standing
// outside it never undoes what another zone has locked.
TEST_F(Feeding, WoodZoneGivesThePutDownBackOnlyAsItsButtonGoes) {
    carry("objekt1", "holz");
    standIn(kFire);
    ticks(1);
    ASSERT_TRUE(buttonShown(kFire));
    EXPECT_EQ(field("kann_objekt_ablegen"), "nein");
    ticks(5);
    EXPECT_EQ(field("kann_objekt_ablegen"), "nein") << "held while it shows";

    standAt(kFire.x + 400, kFire.y);   // walks out with the wood
    ticks(1);
    EXPECT_FALSE(buttonShown(kFire));
    EXPECT_EQ(field("kann_objekt_ablegen"), "ja");

    // Another zone locks the put-down; this one, not showing, leaves it alone.
    root().set("kann_objekt_ablegen", "nein");
    ticks(5);
    EXPECT_EQ(field("kann_objekt_ablegen"), "nein");

    // Putting the wood down inside the zone takes the button away too.
    root().set("kann_objekt_ablegen", "ja");
    standIn(kFire);
    ticks(1);
    ASSERT_EQ(field("kann_objekt_ablegen"), "nein");
    root().set("charatraegt", "nichts");
    ticks(1);
    EXPECT_EQ(field("kann_objekt_ablegen"), "ja");
}

// A tap that reaches the button once the character has left the zone, or put the wood down,
// feeds nothing; nor does a tap on a button that is not shown.
TEST_F(Feeding, TapsWithoutTheWantedKindInTheZoneDoNothing) {
    for (const Objective* o : {&kPig, &kFire}) {
        SCOPED_TRACE(o->name);
        standIn(*o);
        carry(o == &kPig ? "frucht1" : "objekt1", o->wants);
        ticks(1);
        ASSERT_TRUE(buttonShown(*o));
        standAt(o->x + 400, o->y);   // out of the zone, the button still drawn until the next tick
        tapButton(*o);
        EXPECT_EQ(objective(*o).currentFrame(), 1);
        standIn(*o);
        root().set("charatraegt", "nichts");
        tapButton(*o);
        EXPECT_EQ(objective(*o).currentFrame(), 1);
        ticks(1);
        EXPECT_FALSE(buttonShown(*o));
        tapButton(*o);
        EXPECT_EQ(objective(*o).currentFrame(), 1);
        EXPECT_EQ(objective(*o).num("stadium"), 1);
    }
}

// A delivery empties the hands at once and takes the eaten object out of play: the carryable
// retires and its wrapper goes 2000 px up. The others stay where they lie.
TEST_F(Feeding, TheEatenObjectLeavesThePlayAndTheHandsAreEmpty) {
    deliver(kPig, "frucht2");
    Clip& eaten = w("frucht2/objekt");
    EXPECT_EQ(objective(kPig).currentFrame(), 2);
    EXPECT_EQ(objective(kPig).num("stadium"), 2);
    EXPECT_FALSE(objective(kPig).isPlaying());
    EXPECT_EQ(field("charatraegt"), "nichts");
    EXPECT_EQ(field("charazustand"), "anland");
    EXPECT_EQ(eaten.currentLabel(), "standby");
    EXPECT_FALSE(eaten.isPlaying());
    EXPECT_DOUBLE_EQ(w("frucht2").y(), 600 - 2000);
    EXPECT_EQ(w("frucht1/objekt").currentFrame(), 1);
    EXPECT_DOUBLE_EQ(w("frucht1").y(), 600);
    ticks(1);
    EXPECT_FALSE(buttonShown(kPig)) << "empty hands";
}

// An object whose pick-up is still running counts as eaten too: its kind is in the hands
// already, and it would otherwise arrive in them after the pig has had it.
TEST_F(Feeding, AnObjectStillBeingPickedUpIsEatenToo) {
    standIn(kFire);
    root().set("charatraegt", "holz");
    w("objekt3/objekt").set("objektzustand", "wirdgetragen");
    ticks(1);
    tapButton(kFire);
    EXPECT_EQ(objective(kFire).currentFrame(), 2);
    EXPECT_EQ(w("objekt3/objekt").currentLabel(), "standby");
    EXPECT_DOUBLE_EQ(w("objekt3").y(), 600 - 2000);
    EXPECT_DOUBLE_EQ(w("objekt1").y(), 600);
}

// Objectives that name carryables the level does not place still take their deliveries.
TEST_F(Feeding, MissingNamedCarryablesAreSkipped) {
    boot(withWorld(R"({ "name": "pig", "symbol": "pig", "x": 1000, "y": 500 },
                      { "name": "frucht2", "symbol": "kind", "x": 700, "y": 600 })",
                   kFeedingSymbols));
    deliver(kPig, "frucht2");
    EXPECT_EQ(objective(kPig).currentFrame(), 2);
    ticks(1);
    standIn(kPig);
    root().set("charatraegt", "apfelgelb");   // no object of that name in the world
    ticks(1);
    tapButton(kPig);
    EXPECT_EQ(objective(kPig).currentFrame(), 3);
    ticks(3);
}

// What each stage does to the level, stage by stage.
TEST_F(Feeding, EachStageDoesItsSteps) {
    // pig: the barrier goes with the second apple
    deliver(kPig, "frucht1");
    EXPECT_DOUBLE_EQ(w("sperre").y(), 500);
    EXPECT_NE(objective(kPig).child("frisst"), nullptr) << "eats";
    ticks(1);
    deliver(kPig, "frucht2");
    EXPECT_EQ(objective(kPig).num("stadium"), 3);
    EXPECT_DOUBLE_EQ(w("sperre").y(), 5500);
    EXPECT_NE(objective(kPig).child("laeuft"), nullptr) << "walks off";

    // fire: the fire's own flame is lit on 2, the blaze on 3 and 4, the ice chunk drops on 4
    const char* firePlop = "fire/feuer/feuer/feuer/plop";
    const char* blazePlop = "fire/flamme/feuer/feuer/plop";
    ticks(1);
    deliver(kFire, "objekt1");
    EXPECT_EQ(w(firePlop).num("flamme_stadium"), 2);
    ticks(3);
    EXPECT_EQ(w(firePlop).num("flamme_stadium"), 2) << "its own first frame keeps the fire's word";
    deliver(kFire, "objekt2");
    EXPECT_EQ(objective(kFire).child("feuer"), nullptr);
    EXPECT_TRUE(w("fire/flamme").isPlaying());
    ticks(2);
    EXPECT_EQ(w(blazePlop).num("flamme_stadium"), 2) << "a flame made with its stage frame is lit too";
    EXPECT_FALSE(w("eisbrucke/eisbrocken").isPlaying());
    ticks(10);
    int blazeFrame = w("fire/flamme").currentFrame();
    ASSERT_GT(blazeFrame, 1);
    deliver(kFire, "objekt3");
    EXPECT_EQ(objective(kFire).num("stadium"), 4);
    EXPECT_EQ(w("fire/flamme").currentFrame(), 1) << "the blaze starts again";
    EXPECT_TRUE(w("fire/flamme").isPlaying());
    EXPECT_TRUE(w("eisbrucke/eisbrocken").isPlaying());
    EXPECT_EQ(w(blazePlop).num("flamme_stadium"), 2);

    // beaver: gnaws after the first piece of wood, runs after the second
    Clip& stand = w("beaver/biber/stand");
    EXPECT_LT(stand.currentFrame(), stand.labelFrame("knabbern")) << "idles";
    ticks(1);
    deliver(kBeaver, "objekt1");
    EXPECT_EQ(stand.currentLabel(), "knabbern");
    EXPECT_TRUE(stand.isPlaying());
    EXPECT_FALSE(w("beaver/biber").isPlaying());
    ticks(1);
    deliver(kBeaver, "objekt2");
    EXPECT_TRUE(w("beaver/biber").isPlaying());
    EXPECT_EQ(objective(kBeaver).num("stadium"), 3);
}

// Once an objective has had enough, its button may still show to a character with the right
// kind, but a tap changes nothing.
TEST_F(Feeding, ATapOnTheLastStageDoesNothing) {
    deliver(kBeaver, "objekt1");
    ticks(1);
    deliver(kBeaver, "objekt2");
    ASSERT_EQ(objective(kBeaver).currentFrame(), 3);
    ticks(1);
    deliver(kBeaver, "objekt3");
    EXPECT_EQ(objective(kBeaver).currentFrame(), 3);
    EXPECT_EQ(objective(kBeaver).num("stadium"), 3);
    EXPECT_EQ(w("objekt3/objekt").currentFrame(), 1) << "not eaten";
    EXPECT_DOUBLE_EQ(w("objekt3").y(), 600);
}

// From the walk-off's frame 2 to its frame 499 the player has no controls and the character
// stands; the walls beside the pig go at frame 190.
TEST_F(Feeding, ThePigWalksOffWithTheControlsTaken) {
    deliver(kPig, "frucht1");
    ticks(1);
    deliver(kPig, "frucht2");
    Clip& walkOff = w("pig/laeuft");
    // The player grabs the stick at once, before the walk-off's frame 2.
    standAt(kPig.x - 200, kPig.y);
    dragStick(90, 0);
    ticks(1);
    ASSERT_EQ(walkOff.currentFrame(), 2);
    EXPECT_EQ(kid("controlverbot")->currentLabel(), "an");
    for (const char* control : {"joysticklook", "steuerungoben", "sprungbtn_weg"})
        EXPECT_FALSE(kid(control)->visible()) << control;
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_DOUBLE_EQ(knob().x(), walktest::kStickX);
    EXPECT_EQ(field("steuerbewegung"), "nichts");
    release(walktest::kStickX + 90, walktest::kStickY);
    ticks(3);
    EXPECT_EQ(field("charabewegung"), "stehen");
    double x = chara().x();

    ticks(184);   // frame 189
    ASSERT_EQ(walkOff.currentFrame(), 189);
    EXPECT_DOUBLE_EQ(w("schwein_wandoben").y(), 470);
    EXPECT_DOUBLE_EQ(w("schwein_wandunten").y(), 530);
    ticks(1);
    EXPECT_DOUBLE_EQ(w("schwein_wandoben").y(), 2470);
    EXPECT_DOUBLE_EQ(w("schwein_wandunten").y(), 2530);

    ticks(308);   // frame 498: still locked
    ASSERT_EQ(walkOff.currentFrame(), 498);
    EXPECT_EQ(kid("controlverbot")->currentLabel(), "an");
    EXPECT_DOUBLE_EQ(chara().x(), x);
    ticks(1);
    EXPECT_EQ(walkOff.currentFrame(), 499);
    EXPECT_FALSE(walkOff.isPlaying());
    EXPECT_EQ(kid("controlverbot")->currentLabel(), "aus");
    EXPECT_TRUE(look().visible());
    ticks(30);
    EXPECT_EQ(walkOff.currentFrame(), 499);
}

TEST_F(Feeding, ThePigEatsWithItsHeadDownAndItsLegsWalkOutOfStep) {
    deliver(kPig, "frucht1");
    Clip& eating = w("pig/frisst");
    EXPECT_EQ(eating.child("kopf")->currentFrame(), 2);
    EXPECT_FALSE(eating.child("kopf")->isPlaying());
    ticks(131);
    EXPECT_EQ(eating.currentFrame(), 132);
    ticks(5);
    EXPECT_EQ(eating.currentFrame(), 132);

    ticks(1);
    deliver(kPig, "frucht2");
    Clip& cycle = w("pig/laeuft/lauf");
    const int starts[] = {1, 20, 60, 40};
    for (int i = 0; i < 4; ++i) {
        Clip* leg = cycle.child("fus" + std::to_string(i + 1));
        EXPECT_EQ(leg->currentFrame(), starts[i]) << "fus" << i + 1;
        EXPECT_TRUE(leg->isPlaying());
    }
    EXPECT_EQ(cycle.child("kopf")->currentFrame(), 1);
}

// The pig is drawn at every distance: its culling clip rests on its first frame.
TEST_F(Feeding, ThePigIsNeverCulled) {
    standAt(kPig.x + 5000, kPig.y + 5000);
    ticks(25);
    EXPECT_EQ(w("pig/plop").currentFrame(), 1);
    EXPECT_FALSE(w("pig/plop").isPlaying());
    EXPECT_EQ(objective(kPig).currentFrame(), 1);
}

// Leaving the level takes the zones' buttons away within a tick and the zones go inert.
TEST_F(Feeding, ZonesGoInertWhenTheLevelIsLeft) {
    standIn(kFire);
    carry("objekt1", "holz");
    ticks(1);
    ASSERT_TRUE(buttonShown(kFire));
    root().set("standby", "ja");
    ticks(1);
    EXPECT_EQ(w("fire/schwein_interaktion").currentFrame(), 2);
    root().set("charatraegt", "nichts");
    ticks(1);
    carry("objekt1", "holz");
    tapButton(kFire);
    EXPECT_EQ(objective(kFire).currentFrame(), 1);
}

// ---- culling of staged objects ---------------------------------------------------------------

// `thing` at (4000, 3000) is a staged object with frames 1 to 3 and "plop" on 4; its culling
// clip `plop` of class `plop_schwain_60` checks on frame 1 of 10.
const char* kStagedWorld = R"({ "name": "thing", "symbol": "staged", "x": 4000, "y": 3000 })";
const char* kStagedSymbols = R"(
  "staged": { "frames": 4, "labels": { "plop": 4 },
    "children": [ { "name": "plop", "symbol": "stagedplop" } ] },
  "stagedplop": { "class": "plop_schwain_60", "frames": 10 },
)";

class StagedCulling : public FeedingLevel {
protected:
    void SetUp() override {
        boot(withWorld(std::string(kFeedingWorld) + ", " + kStagedWorld, std::string(kFeedingSymbols) + kStagedSymbols));
    }
    Clip& thing() { return w("thing"); }
    Clip& plop() { return w("thing/plop"); }
};

TEST_F(StagedCulling, TheObjectRestsOnPlopFarAwayAndOnItsStageNear) {
    struct Case {
        int stadium;
        double dx, dy;
        int frame;   // the object's frame after a pass of the check
    };
    const Case cases[] = {
        {1, 0, 0, 1},     {1, 1000, 0, 4},  {1, 999.9, 0, 1}, {1, 0, -1000, 4}, {1, 0, 999.9, 1},
        {2, 0, 0, 2},     {2, -1000, 0, 4}, {2, 0, 1000, 4},  {2, -999.9, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stadium << " shadow at +" << c.dx << ", +" << c.dy);
        thing().set("stadium", c.stadium);
        standAt(4000 + c.dx, 3000 + c.dy);
        ticks(10);
        EXPECT_EQ(thing().currentFrame(), c.frame);
        EXPECT_FALSE(thing().isPlaying());
        EXPECT_TRUE(plop().isPlaying());
    }
}

TEST_F(StagedCulling, FromStageThreeOnTheObjectIsNeverCulled) {
    thing().set("stadium", 3);
    standAt(9000, 3000);
    ticks(10);
    EXPECT_EQ(thing().currentFrame(), 3);
    EXPECT_EQ(plop().currentFrame(), 3);
    EXPECT_FALSE(plop().isPlaying());
    ticks(30);
    EXPECT_EQ(thing().currentFrame(), 3);
}

// Leaving the level: a pass of the check rests the clip on frame 3 and the object on "plop"
// (the test still runs once); any other frame with a standby stop just stops it.
TEST_F(StagedCulling, StopsOnItsNextStandbyFrame) {
    const std::set<int> stops{2, 4, 6, 8, 10};
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(testing::Message() << "left before frame " << k);
        SetUp();
        thing().set("stadium", 2);
        standAt(9000, 3000);
        ticks(10);
        const int before = k == 1 ? 10 : k - 1;
        for (int i = 0; i < 10 && plop().currentFrame() != before; ++i) ticks(1);
        ASSERT_EQ(plop().currentFrame(), before);
        root().set("standby", "ja");
        ticks(20);
        int first = k;
        while (first != 1 && !stops.count(first)) first = first % 10 + 1;
        EXPECT_EQ(plop().currentFrame(), first == 1 ? 3 : first);
        EXPECT_FALSE(plop().isPlaying());
        EXPECT_EQ(thing().currentFrame(), 4);
    }
}

// ---- content faults ------------------------------------------------------------------------

// What the needs cannot state is logged while the clip is set up, where the checker finds it.
TEST_F(Feeding, ContentFaultsAreFoundByTheChecker) {
    struct Case {
        const char* what;
        const char* probe;
        const char* problem;   // "" for none
    };
    const std::string zone99 = R"("zone": { "class": "schwein_interaktion_99", "frames": 2, "children": [ { "name": "interaktion", "symbol": "button" } ] },)";
    const Case cases[] = {
        {"the pig with its own zone",
         R"({ "class": "schwein_groß_127", "frames": 3, "children": [ { "name": "schwein_interaktion", "symbol": "pigzone" } ] })", ""},
        {"the pig with the wood zone",
         R"({ "class": "schwein_groß_127", "frames": 3, "children": [ { "name": "schwein_interaktion", "symbol": "woodzone" } ] })",
         "its zone `schwein_interaktion` is `schwein_interaktion_99`"},
        {"a pig with a stage too few",
         R"({ "class": "schwein_groß_127", "frames": 2, "children": [ { "name": "schwein_interaktion", "symbol": "pigzone" } ] })",
         "at least 3 frames"},
        {"a fire without its blaze on the last stage",
         R"({ "class": "schwein_groß_92", "frames": 4, "children": [ { "name": "schwein_interaktion", "symbol": "woodzone" },
             { "name": "feuer", "symbol": "flames", "frames": [2, 2] }, { "name": "flamme", "symbol": "flames", "frames": [3, 3] } ] })",
         "`flamme` on frame 4"},
        {"a fire whose flame has no culling clip",
         R"({ "class": "schwein_groß_92", "frames": 4, "children": [ { "name": "schwein_interaktion", "symbol": "woodzone" },
             { "name": "feuer", "symbol": "flames_mid" }, { "name": "flamme", "symbol": "flames" } ] })",
         "places nothing at `feuer/feuer/feuer/plop`"},
        {"a beaver that cannot gnaw",
         R"({ "class": "schwein_groß_82", "frames": 3, "children": [ { "name": "schwein_interaktion", "symbol": "woodzone" },
             { "name": "biber", "symbol": "two" } ] })",
         "places nothing at `biber/stand`"},
        {"a zone button without its shown state",
         R"({ "class": "schwein_interaktion_137", "frames": 2, "children": [ { "name": "interaktion", "symbol": "two" } ] })",
         "needs the label `erscheint`"},
        {"a walking cycle with a short leg",
         R"({ "class": "schweinlaufen_ani_141", "children": [ { "name": "fus1", "symbol": "leg" },
             { "name": "fus2", "symbol": "leg" }, { "name": "fus3", "symbol": "two" }, { "name": "fus4", "symbol": "leg" } ] })",
         "`fus3` needs at least 60 frames"},
        {"a walk-off that ends too soon", R"({ "class": "schwein_läuft_animation_140", "frames": 400 })", "at least 499 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problems = problemsOf(c.probe, zone99);
        if (*c.problem)
            EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        else
            EXPECT_EQ(problems, "");
    }
}

}  // namespace
