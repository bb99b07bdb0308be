// The pickaxe's obstacles on a small level (the walking level of walk_fixture.h, its character
// with a carrying figure that can strike): what the destroy zone offers and to whom, the put-down
// it holds back and gives back, the blows a rock and a tree take and what each does when it
// gives way, and that nothing of it comes back after a game over or a capture. World and stage
// coordinates agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/carrying/carryable.h"
#include "objects/goals/delivery.h"
#include "objects/goals/obstacles.h"
#include "walk_fixture.h"

namespace {

using wm::Clip;

// The zone, its button with the release marker, the timers, a carryable pickaxe `hacke` and a
// carrying figure whose stand holds the strike. The obstacle is placed by each test's world.
const char* kSymbols = R"(
  "zone": { "class": "interaktion_destroy_163", "frames": 2, "input": false,
    "art": [ { "rect": "#ffff0040", "box": [-60, 0, 100, 110] } ],
    "children": [
      { "name": "form", "symbol": "form", "x": 110, "y": 20, "visible": false },
      { "name": "interaktion", "symbol": "strikebutton", "x": 70, "y": -220 } ] },
  "form": { "input": false, "art": [ { "ellipse": "#ffffff", "box": [-30, -30, 60, 60] } ] },
  "strikebutton": { "frames": 2, "labels": { "verschwindet": 1, "erscheint": 2 },
    "art": [ { "rect": "#ffffff80", "box": [-90, -60, 190, 410], "frames": [2, 2] } ],
    "children": [ { "name": "freigabe", "symbol": "release", "frames": [1, 1] } ] },
  "release": { "class": "touch_interact_45", "input": false, "children": [ { "name": "glanz", "symbol": "marker" } ] },
  "rocktimer": { "class": "damage_time_59", "frames": 84, "input": false },
  "treetimer": { "class": "dmg_time_tree_165", "frames": 84, "input": false },

  "rock": { "class": "@ROCK@", "frames": 5, "input": false,
    "art": [ { "rect": "#888888", "box": [-140, -100, 280, 210] } ],
    "children": [
      { "name": "blase", "symbol": "marker", "frames": [1, 4] },
      { "name": "dmg_time", "symbol": "rocktimer" },
      { "name": "interact", "symbol": "zone", "x": -170 } ] },
  "tree": { "class": "@TREE@", "frames": 2, "labels": { "gefallen": 2 }, "input": false,
    "children": [
      { "name": "fallenderbaum", "symbol": "falling", "x": -410, "y": 55 },
      { "name": "baumstamm", "symbol": "trunk", "frames": [2, 2], "x": -410, "y": 55 },
      { "name": "blase", "symbol": "marker", "frames": [1, 1] },
      { "name": "dmg_time", "symbol": "treetimer" },
      { "name": "interact", "symbol": "zone", "x": -460 } ] },
  "falling": { "class": "tree_umfallen_ani_160", "frames": 230, "input": false },
  "trunk": { "class": "baumstamm_liegt_79", "frames": 4, "input": false,
    "art": [ { "rect": "#aa7744", "box": [0, -45, 860, 90] } ] },

  "pickaxe": { "class": "apfel_gelb_61", "children": [ { "name": "objekt", "symbol": "carryable" } ] },
  "carryable": { "class": "frucht_apfel_62", "frames": 163,
    "labels": { "ablegen": 17, "restart": 29, "standby": 162, "standbyfertig": 163 },
    "children": [
      { "name": "schatten", "symbol": "marker" },
      { "name": "objekt", "symbol": "pickaxepicture", "y": -50 },
      { "name": "interaktion", "symbol": "handbadge", "y": -196 },
      { "name": "objekttouch", "symbol": "touch" } ] },
  "pickaxepicture": { "frames": 2, "labels": { "apfelgelb": 2 }, "input": false,
    "art": [ { "rect": "#aa8844", "box": [-20, -20, 40, 40] } ] },
  "handbadge": { "frames": 2, "labels": { "verschwindet": 1, "erscheint": 2 }, "input": false },
  "touch": { "hit": [-56, -110, 112, 130] },
  "carrystand": { "class": "charatragenstehen_145", "frames": 32,
    "labels": { "stand": 30, "sprungansatz": 31, "zuschlagen": 32 },
    "children": [ { "name": "schlag", "symbol": "strike", "frames": [32, 32] } ] },
  "strike": { "class": "zuschlagen_ani_148", "frames": 83 },

  "gameover": { "class": "gameover_animation_179", "frames": 170, "input": false,
    "children": [ { "name": "btn", "symbol": "continue", "frames": [100, 170] } ] },
  "capture": { "class": "erwischt_227", "frames": 212, "input": false },
  "continue": { "art": [ { "rect": "#66aa44", "box": [-80, -30, 160, 60] } ] },
)";

// The rock stands at (700, 400), its lane 110 px deep below that; the messenger strikes it from
// (530, 455). The pickaxe lies at (300, 455).
const char* kRockWorld = R"(
  { "name": "fels", "symbol": "rock", "x": 700, "y": 400 },
  { "name": "@PIECE1@", "symbol": "marker", "x": 700, "y": 5400 },
  { "name": "@PIECE2@", "symbol": "marker", "x": 700, "y": 5400 },
  { "name": "@WALL_O@", "symbol": "marker", "x": 700, "y": 400 },
  { "name": "@WALL_U@", "symbol": "marker", "x": 700, "y": 510 },
  { "name": "@WALL_L@", "symbol": "marker", "x": 560, "y": 400 },
  { "name": "@WALL_R@", "symbol": "marker", "x": 840, "y": 400 },
  { "name": "hacke", "symbol": "pickaxe", "x": 300, "y": 455 },
  { "name": "gameover", "symbol": "gameover", "x": 640, "y": 600 },
  { "name": "erwischt", "symbol": "capture" }
)";

// The tree's origin is the middle of its chasm at (1100, 400); its foot stands at (690, 455)
// and the messenger strikes it from (640, 455).
const char* kTreeWorld = R"(
  { "name": "baum", "symbol": "tree", "x": 1100, "y": 400 },
  { "name": "@CHASM@", "symbol": "marker", "x": 700, "y": 400 },
  { "name": "hacke", "symbol": "pickaxe", "x": 300, "y": 455 }
)";

std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        const std::string k = "@" + key + "@";
        for (std::size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + value.size()))
            text.replace(at, k.size(), value);
    }
    return text;
}

struct RockCase {
    const char* className;
    const char* pieces[2];
    const char* walls[4];   // top, bottom, left, right
};
const RockCase kRocks[] = {
    {"destroy_rock_50", {"rock1", "rock2"}, {"wand_o", "wand_u", "wand_l", "wand_r"}},
    {"rock_2_67", {"rock3", "rock4"}, {"wand_o2", "wand_u2", "wand_l2", "wand_r2"}},
};

struct TreeCase {
    const char* className;
    const char* chasm;
};
const TreeCase kTrees[] = {
    {"baum_umfallen_159", "abgrund_letzte"},
    {"baum_umfallen_81", "abgrund1"},
    {"treedestroy2_85", "abgrund2"},
};

class Obstacles : public walktest::LevelTest {
protected:
    void registerMore(wm::ClassRegistry& reg) override {
        wm::goals::registerObstacleClasses(reg);
        wm::goals::registerGoalClasses(reg);
        wm::carrying::registerCarryableClasses(reg);
    }
    void SetUp() override { bootRock(kRocks[0]); }

    // The walking level, its carrying figure given the stand that strikes.
    static std::string levelWith(const std::string& world, const std::string& symbols) {
        std::string text = withWorld(world, symbols);
        const std::string figure = R"({ "name": "objekt", "symbol": "holder" })";
        text.replace(text.find(figure), figure.size(), figure + R"(, { "name": "stand", "symbol": "carrystand" })");
        return text;
    }
    void bootRock(const RockCase& r) {
        rockSpot = {530, 455};
        boot(levelWith(replaced(kRockWorld, {{"PIECE1", r.pieces[0]}, {"PIECE2", r.pieces[1]}, {"WALL_O", r.walls[0]},
                                             {"WALL_U", r.walls[1]}, {"WALL_L", r.walls[2]}, {"WALL_R", r.walls[3]}}),
                       replaced(kSymbols, {{"ROCK", r.className}, {"TREE", "baum_umfallen_81"}})));
        obstacle = "fels";
        // Drawn behind the character that stands in front of it, as the levels' depth sort has
        // it: its frames act before the character's on the same tick.
        world()->setChildIndex(&thing(), 0);
    }
    void bootTree(const TreeCase& t) {
        rockSpot = {640, 455};
        boot(levelWith(replaced(kTreeWorld, {{"CHASM", t.chasm}}),
                       replaced(kSymbols, {{"ROCK", "destroy_rock_50"}, {"TREE", t.className}})));
        obstacle = "baum";
    }

    Clip& thing() { return w(obstacle); }
    Clip& zone() { return w(obstacle + "/interact"); }
    Clip& strikeButton() { return w(obstacle + "/interact/interaktion"); }
    Clip& timer() { return w(obstacle + "/dmg_time"); }
    Clip& pickaxe() { return w("hacke/objekt"); }
    bool offered() { return strikeButton().currentLabel() == "erscheint"; }

    void standToStrike() { standAt(rockSpot.x, rockSpot.y); }
    void tapAt(wm::Point p) {
        press(p.x, p.y);
        release(p.x, p.y);
    }
    wm::Point middleOf(const Clip& c) {
        wm::Rect b = c.stageBounds();
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    // The messenger picks the pickaxe up as a player does: beside it, standing, a tap on it.
    void pickUpThePickaxe() {
        Clip& wrapper = w("hacke");
        standAt(wrapper.x() - 60, wrapper.y());
        ticks(2);
        Clip& touch = w("hacke/objekt/objekttouch");
        ASSERT_TRUE(touch.visible()) << "the pickaxe in reach";
        tapAt(middleOf(touch));
        ticks(16);
        ASSERT_EQ(pickaxe().currentFrame(), 16) << "carried";
        ASSERT_EQ(field("charatraegt"), "apfelgelb");
    }
    // One blow as the player strikes it: the tap on the button, then the swing and the blow,
    // until the timer rests again.
    void blow() {
        ASSERT_TRUE(offered()) << "no strike offered";
        tapAt(middleOf(strikeButton()));
        ticks(84);
        ASSERT_FALSE(timer().isPlaying()) << "the timer rests once the swing has played out";
    }

    std::string obstacle;
    wm::Point rockSpot{};
};

// The zone shows its button and its target only to a character standing in it with the pickaxe;
// meanwhile a tap cannot put the pickaxe down.
TEST_F(Obstacles, TheZoneOffersAStrikeOnlyToThePickaxeInside) {
    const char* kinds[] = {"nichts", "apfel", "apfelrot", "apfelgelb", "holz"};
    for (const char* kind : kinds) {
        for (bool inside : {true, false}) {
            SCOPED_TRACE(testing::Message() << kind << (inside ? " inside" : " outside"));
            root().set("kann_objekt_ablegen", "ja");
            root().set("charatraegt", kind);
            // Outside: just left of the zone (its box starts 60 px before the spot).
            standAt(inside ? rockSpot.x : rockSpot.x - 60 - 41, rockSpot.y);
            ticks(1);
            const bool wanted = inside && std::string(kind) == "apfelgelb";
            EXPECT_EQ(offered(), wanted);
            EXPECT_EQ(w("fels/interact/form").visible(), wanted);
            EXPECT_EQ(field("kann_objekt_ablegen"), wanted ? "nein" : "ja");
        }
    }
}

// The put-down comes back as the button goes away, and only then: a zone not showing never
// undoes what another has locked.
TEST_F(Obstacles, TheZoneGivesThePutDownBackAsItsButtonGoes) {
    root().set("charatraegt", "apfelgelb");
    standToStrike();
    ticks(1);
    ASSERT_TRUE(offered());
    EXPECT_EQ(field("kann_objekt_ablegen"), "nein");

    standAt(rockSpot.x - 300, rockSpot.y);   // walks out with the pickaxe
    ticks(1);
    EXPECT_FALSE(offered());
    EXPECT_EQ(field("kann_objekt_ablegen"), "ja");

    root().set("kann_objekt_ablegen", "nein");   // another zone's lock
    ticks(5);
    EXPECT_EQ(field("kann_objekt_ablegen"), "nein");

    // Putting the pickaxe away inside the zone takes the button away too.
    root().set("kann_objekt_ablegen", "ja");
    standToStrike();
    ticks(1);
    ASSERT_EQ(field("kann_objekt_ablegen"), "nein");
    root().set("charatraegt", "nichts");
    ticks(1);
    EXPECT_EQ(field("kann_objekt_ablegen"), "ja");
}

// A tap strikes only while the zone offers it: not once the pickaxe has left the hands or the
// character the zone, nor on a button that is not shown.
TEST_F(Obstacles, ATapWithoutThePickaxeInTheZoneStrikesNothing) {
    root().set("charatraegt", "apfelgelb");
    standToStrike();
    ticks(1);
    ASSERT_TRUE(offered());
    const wm::Point button = middleOf(strikeButton());
    root().set("charatraegt", "nichts");   // the button is still drawn until the next tick
    tapAt(button);
    root().set("charatraegt", "apfelgelb");
    standAt(rockSpot.x - 300, rockSpot.y);
    tapAt(button);
    ticks(1);
    ASSERT_FALSE(offered());
    tapAt(button);
    ticks(100);
    EXPECT_EQ(timer().currentFrame(), 1);
    EXPECT_EQ(thing().currentFrame(), 1);
    EXPECT_EQ(thing().num("stadium"), 1);
}

// With the pickaxe carried in the zone, the pickaxe takes no taps: a tap where it is reaches the
// zone's button beneath and strikes. Out of the zone the same tap puts it down.
TEST_F(Obstacles, ATapOnTheCarriedPickaxeInTheZoneStrikes) {
    pickUpThePickaxe();
    ASSERT_FALSE(HasFatalFailure());
    standToStrike();
    ticks(2);
    ASSERT_TRUE(offered());
    Clip& touch = w("hacke/objekt/objekttouch");
    EXPECT_FALSE(touch.takesInput());
    const wm::Point onThePickaxe = middleOf(touch);
    Clip* hit = stage->hitTest(onThePickaxe.x, onThePickaxe.y);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(strikeButton().contains(hit)) << "the tap reaches " << hit->path();
    tapAt(onThePickaxe);
    ticks(1);
    EXPECT_TRUE(timer().isPlaying());
    EXPECT_EQ(pickaxe().currentFrame(), 16) << "still carried";
    ticks(84);

    standAt(rockSpot.x - 300, rockSpot.y);
    ticks(2);
    ASSERT_TRUE(touch.takesInput());
    tapAt(middleOf(touch));
    ticks(1);
    EXPECT_EQ(pickaxe().currentLabel(), "ablegen");
}

// Four blows split a rock, each a stage on and each swing taking the controls; the fourth moves
// its walls out of play, lays its pieces beside it and puts the pickaxe down.
TEST_F(Obstacles, ARockTakesFourBlowsAndThenOpensItsWalls) {
    for (const RockCase& r : kRocks) {
        SCOPED_TRACE(r.className);
        bootRock(r);
        pickUpThePickaxe();
        if (HasFatalFailure()) return;
        standToStrike();
        ticks(2);
        for (int stadium = 1; stadium <= 4; ++stadium) {
            SCOPED_TRACE(testing::Message() << "blow " << stadium);
            EXPECT_EQ(thing().num("stadium"), stadium);
            ASSERT_TRUE(offered());
            tapAt(middleOf(strikeButton()));
            ticks(1);
            EXPECT_EQ(kid("controlverbot")->currentLabel(), "an") << "the swing takes the controls";
            EXPECT_FALSE(zone().visible()) << "no second strike during the swing";
            ticks(68);
            EXPECT_EQ(thing().num("stadium"), stadium) << "the blow lands as the swing ends";
            for (const char* wall : r.walls) EXPECT_LT(w(wall).y(), 1000) << wall;
            ticks(1);
            EXPECT_EQ(kid("controlverbot")->currentLabel(), "aus");
            if (stadium < 4) {
                EXPECT_EQ(thing().num("stadium"), stadium + 1);
                EXPECT_FALSE(zone().visible()) << "the next strike waits for the swing to end";
                ticks(14);
                EXPECT_TRUE(zone().visible());
                ticks(1);
            }
        }
        EXPECT_EQ(thing().currentFrame(), 5);
        EXPECT_EQ(thing().num("stadium"), 5);
        EXPECT_DOUBLE_EQ(w(r.walls[0]).y(), 400 + 5000);
        EXPECT_DOUBLE_EQ(w(r.walls[1]).y(), 510 + 5000);
        EXPECT_DOUBLE_EQ(w(r.walls[2]).y(), 400 + 5000);
        EXPECT_DOUBLE_EQ(w(r.walls[3]).y(), 400 + 5000);
        EXPECT_DOUBLE_EQ(w(r.pieces[0]).x(), 770);
        EXPECT_DOUBLE_EQ(w(r.pieces[1]).x(), 630);
        EXPECT_DOUBLE_EQ(w(r.pieces[0]).y(), 400);
        EXPECT_DOUBLE_EQ(w(r.pieces[1]).y(), 400);
        EXPECT_EQ(zone().currentFrame(), 2) << "inert";
        EXPECT_FALSE(zone().visible());
        EXPECT_EQ(pickaxe().currentLabel(), "ablegen");
        EXPECT_EQ(chara().currentFrame(), 1);
        EXPECT_EQ(field("charatraegt"), "nichts");
        ticks(20);
        EXPECT_EQ(pickaxe().currentFrame(), 2) << "lying";
        EXPECT_FALSE(zone().visible()) << "the swing's end does not bring the split rock's zone back";
        // The controls came back though the split cut the swing short, and the pickaxe can be
        // taken and put down again.
        EXPECT_EQ(kid("controlverbot")->currentLabel(), "aus");
        EXPECT_EQ(field("kann_objekt_ablegen"), "ja");
    }
}

// Three blows fell a tree: the first two shake it, and it offers the next strike only once it
// rests again; the third hides its hint for good and lays it across its chasm, whose zone goes.
// The pickaxe stays in the hands and can be put down.
TEST_F(Obstacles, ATreeTakesThreeBlowsAndLiesAcrossItsChasm) {
    for (const TreeCase& t : kTrees) {
        SCOPED_TRACE(t.className);
        bootTree(t);
        pickUpThePickaxe();
        if (HasFatalFailure()) return;
        standToStrike();
        ticks(2);
        Clip& fall = w("baum/fallenderbaum");
        const int rests[] = {60, 120};
        for (int rest : rests) {
            blow();
            if (HasFatalFailure()) return;
            EXPECT_FALSE(zone().visible()) << "shaking";
            while (fall.isPlaying()) ticks(1);
            EXPECT_EQ(fall.currentFrame(), rest);
            EXPECT_TRUE(zone().visible());
            EXPECT_TRUE(w("baum/blase").visible());
            EXPECT_EQ(thing().currentFrame(), 1);
            EXPECT_LT(w(t.chasm).y(), 1000);
        }
        blow();
        if (HasFatalFailure()) return;
        EXPECT_FALSE(w("baum/blase").visible());
        while (fall.isPlaying()) ticks(1);
        EXPECT_EQ(fall.currentFrame(), 230);
        EXPECT_EQ(thing().currentLabel(), "gefallen");
        EXPECT_DOUBLE_EQ(w(t.chasm).y(), 400 + 5000);
        EXPECT_EQ(zone().currentFrame(), 2) << "inert";
        EXPECT_FALSE(zone().visible());
        EXPECT_EQ(field("charatraegt"), "apfelgelb");
        EXPECT_EQ(pickaxe().currentFrame(), 16) << "still carried";
        EXPECT_EQ(field("kann_objekt_ablegen"), "ja");
        ticks(2);
        EXPECT_TRUE(w("hacke/objekt/objekttouch").takesInput()) << "the pickaxe can be put down";
        // The lying trunk shows only near the character.
        Clip& trunk = w("baum/baumstamm");
        ticks(4);
        EXPECT_TRUE(trunk.visible());
        standAt(1100 + 1000, 400);
        ticks(4);
        EXPECT_FALSE(trunk.visible());
        standAt(1100 + 999, 400);
        ticks(4);
        EXPECT_TRUE(trunk.visible());
    }
}

// A game over and a capture put the character back but leave the split rock split and its
// walls out of play.
TEST_F(Obstacles, ASplitRockStaysSplitThroughAGameOverAndACapture) {
    pickUpThePickaxe();
    ASSERT_FALSE(HasFatalFailure());
    standToStrike();
    ticks(2);
    for (int n = 0; n < 4; ++n) {
        blow();
        if (HasFatalFailure()) return;
        ticks(1);
    }
    ASSERT_EQ(thing().currentFrame(), 5);
    Clip& over = w("gameover");
    over.play();
    ticks(130);
    ASSERT_FALSE(over.isPlaying()) << "waits for its button";
    tapAt(middleOf(*over.child("btn")));
    ticks(60);
    Clip& caught = w("erwischt");
    caught.play();
    ticks(180);
    caught.play();   // past its continue button, which this level has none of
    ticks(60);
    EXPECT_EQ(caught.currentFrame(), 1);
    EXPECT_EQ(thing().currentFrame(), 5);
    EXPECT_EQ(thing().num("stadium"), 5);
    for (const char* wall : kRocks[0].walls) EXPECT_GT(w(wall).y(), 5000) << wall;
    EXPECT_DOUBLE_EQ(w("rock1").y(), 400);
}

// A zone whose button holds no release marker on its "verschwindet" frame could never give the
// put-down back: the content checker hears of it.
TEST_F(Obstacles, AZoneButtonWithoutItsReleaseMarkerIsAContentFault) {
    std::string symbols = replaced(kSymbols, {{"ROCK", "destroy_rock_50"}, {"TREE", "baum_umfallen_81"}});
    const std::string marker = R"({ "name": "freigabe", "symbol": "release", "frames": [1, 1] })";
    symbols.replace(symbols.find(marker), marker.size(), R"({ "name": "freigabe", "symbol": "marker", "frames": [1, 1] })");
    boot(levelWith(R"({ "name": "fels", "symbol": "rock", "x": 700, "y": 400 })", symbols));
    bool told = false;
    for (const std::string& l : log.lines())
        told = told || l.find("places no release marker `touch_interact_45`") != std::string::npos;
    EXPECT_TRUE(told);
}

}  // namespace
