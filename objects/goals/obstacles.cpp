// An obstacle never changes a wall or a chasm zone itself: it moves it 5000 px down, where no
// overlap test with the character's shadow meets it any more. Nothing moves one back, so a
// broken rock stays broken and a felled tree lies across its chasm through any game over or
// capture.
#include "objects/goals/obstacles.h"

#include <memory>
#include <string>
#include <vector>

#include "level/culling.h"
#include "level/level_api.h"
#include "level/walls.h"
#include "objects/goals/control_lock.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::goals {

namespace {

using level::fieldIs;
using level::levelRoot;

constexpr double kOutOfPlay = 5000;
constexpr int kChunkDown = 257;

// `brocken_fallen_36`, the ice bridge's `eisbrocken`: rests until the fire's last blaze plays it,
// falls into the break of the bridge (frames 2 to 256) and then lets the break be crossed.
class IceChunk : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kChunkDown, [this] {
            stop();
            level::moveWorldChild(*this, "eisbrucke_abgrund", kOutOfPlay);
        });
    }
};

// Content faults the needs cannot state are logged while the clip is set up, where the content
// checker reports them.
void complain(const Clip& c, const std::string& what) {
    c.stage().log().write((c.symbol() ? c.symbol()->name : c.name()) + ": " + what);
}

const char* const kPickaxe = "apfelgelb";

// The obstacle's destroy zone, its damage timer and its hint bubble.
Clip* zoneOf(const Clip& obstacle) { return obstacle.child("interact"); }

// The zone is done with: its button goes first, which gives the put-down back (the button's
// release marker) just as walking out of the zone does; then the zone goes inert and out of
// sight. Otherwise a pickaxe picked up again after its rock broke could never be put down.
void retireZone(Clip& obstacle) {
    Clip* zone = zoneOf(obstacle);
    if (!zone) return;
    if (Clip* button = zone->child("interaktion"); button && button->labelFrame("verschwindet"))
        button->gotoAndStop("verschwindet");
    zone->gotoAndStop(2);
    zone->setVisible(false);
}

// ---- the destroy zone ----------------------------------------------------------------------

// `interaktion_destroy_163`: offers a strike while the character stands in it with the pickaxe.
// Meanwhile the pickaxe cannot be put down by a tap, so the tap reaches the zone's button.
class DestroyZone : public InteractionZone {
public:
    DestroyZone() : InteractionZone({"zerstoeren_hittest", "steuerverbotlaufen_zerstoeren", "zerstoeren_klick"}) {}

    void setup() override {
        InteractionZone::setup();
        checkButton();
    }

protected:
    void test(Clip& root) override {
        const bool offered = offers(root);
        showButton(offered);
        if (offered) root.set("kann_objekt_ablegen", "nein");
        if (Clip* form = child("form")) form->setVisible(offered);
    }

    // The button is the guard, and the tap checks it once more: a tap that reaches a button the
    // zone no longer offers strikes nothing.
    void onTap(Clip& root, PointerEvent& ev) override {
        ev.consume();
        if (!offers(root)) return;
        Clip* obstacle = parent();
        Clip* timer = obstacle ? obstacle->child("dmg_time") : nullptr;
        if (timer)
            timer->play();
        else
            stage().log().write(path() + ": no damage timer `dmg_time` beside the zone");
    }

private:
    bool offers(const Clip& root) const { return fieldIs(&root, "charatraegt", kPickaxe) && shadowInside(root); }

    // The put-down comes back as the button goes away: the button's "verschwindet" frame holds
    // the release marker, so each time the button goes, the marker is made anew.
    void checkButton() {
        const Symbol* s = symbol();
        const Placement* p = s ? s->placementNamed("interaktion") : nullptr;
        const Symbol* b = p ? p->symbol : nullptr;
        if (!b) return;   // the needs report a missing button
        for (const char* label : {"erscheint", "verschwindet"})
            if (!b->labelFrame(label)) complain(*this, std::string("child `interaktion` needs the label `") + label + "`");
        const int gone = b->labelFrame("verschwindet");
        if (!gone) return;
        for (const Placement& q : b->placements)
            if (q.symbol && q.symbol->className == "touch_interact_45" && q.holds(gone)) return;
        complain(*this, "child `interaktion` places no release marker `touch_interact_45` on its \"verschwindet\" frame");
    }
};

// `touch_interact_45`: each time it is made anew (its button has just gone away) the pickaxe can
// be put down again.
class ReleaseMarker : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            if (Clip* root = levelRoot(*this)) root->set("kann_objekt_ablegen", "ja");
        });
    }
};

// ---- the damage timers ---------------------------------------------------------------------

enum class Blow {
    Rock,   // the rock moves on one stage and offers the next strike once the swing is over
    Tree,   // the tree's falling animation plays on to its next rest, which offers the next
};

// What one damage timer does differently from the other.
struct TimerDiff {
    const char* className;
    Blow blow;
};

const TimerDiff kTimers[] = {
    // class               the blow lands on
    {"damage_time_59", Blow::Rock},
    {"dmg_time_tree_165", Blow::Tree},
};

constexpr int kSwing = 2;
constexpr int kBlow = 70;   // as the strike gives the controls back
constexpr int kBroken = 5;

// Played by the destroy zone's tap: the character swings the pickaxe, and as the swing ends the
// blow lands on the obstacle. It then plays out with the swing and rests on frame 1 again.
class DamageTimer : public Clip {
public:
    explicit DamageTimer(const TimerDiff& diff) : diff_(diff) {}

    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kSwing, [this] { swing(); });
        onFrame(kBlow, [this] { blow(); });
        // A rock's next strike is offered only once this one has played out: a tap while the
        // swing still ends would find the timer playing and be lost.
        if (diff_.blow == Blow::Rock && totalFrames() > kBlow)
            onFrame(totalFrames(), [this] {
                // A rock split by this blow keeps its zone out of sight.
                Clip* zone = obstacle() ? zoneOf(*obstacle()) : nullptr;
                if (zone && zone->currentFrame() == 1) zone->setVisible(true);
            });
    }

private:
    void swing() {
        Clip* root = levelRoot(*this);
        Clip* chara = root ? root->clipRef("chara") : nullptr;
        Clip* figure = chara ? chara->child("figur") : nullptr;
        // Only the carrying figure strikes; with nothing in the hands there is no swing to show.
        if (Clip* stand = figure ? figure->child("stand") : nullptr; stand && stand->labelFrame("zuschlagen"))
            stand->gotoAndStop("zuschlagen");
        // No second strike while this one swings.
        if (Clip* zone = obstacle() ? zoneOf(*obstacle()) : nullptr) zone->setVisible(false);
    }

    void blow() {
        Clip* o = obstacle();
        if (!o) return;
        if (diff_.blow == Blow::Rock) {
            // Playing on from its last stage would start the rock over.
            if (o->currentFrame() < kBroken) o->play();
        } else if (Clip* fall = o->child("fallenderbaum")) {
            fall->play();
        }
    }

    Clip* obstacle() const { return parent(); }

    const TimerDiff& diff_;
};

// ---- the breakable rocks -------------------------------------------------------------------

// What one rock does differently from the other: the world's clips it moves as it breaks.
struct RockDiff {
    const char* className;
    const char* pieces[2];   // placed 70 px right and 70 px left of the rock
    const char* walls[4];    // top, bottom, left, right: out of play
};

const RockDiff kRocks[] = {
    // class             pieces              walls
    {"destroy_rock_50", {"rock1", "rock2"}, {"wand_o", "wand_u", "wand_l", "wand_r"}},
    {"rock_2_67", {"rock3", "rock4"}, {"wand_o2", "wand_u2", "wand_l2", "wand_r2"}},
};

constexpr double kPieceOffset = 70;

// Rests on its stage (frames 1 to 4, `stadium`); each strike moves it on one. The fourth breaks
// it apart: the pieces fall to either side, the walls around it go, and the character puts the
// pickaxe down.
class BreakableRock : public Clip {
public:
    explicit BreakableRock(const RockDiff& diff) : diff_(diff) {}

    void setup() override {
        for (int f = 1; f < kBroken; ++f)
            onFrame(f, [this, f] {
                stop();
                set("stadium", f);
            });
        onFrame(kBroken, [this] { breakApart(); });
    }

private:
    void breakApart() {
        stop();
        Clip* world = level::levelWorld(*this);
        const double sides[2] = {kPieceOffset, -kPieceOffset};
        for (int i = 0; i < 2; ++i) {
            Clip* piece = world ? world->child(diff_.pieces[i]) : nullptr;
            if (piece)
                piece->setPosition(x() + sides[i], y());
            else
                stage().log().write(path() + ": no world child `" + diff_.pieces[i] + "` to place");
        }
        retireZone(*this);
        set("stadium", kBroken);
        for (const char* wall : diff_.walls) level::moveWorldChild(*this, wall, kOutOfPlay);
        Clip* pickaxe = world ? world->child("hacke") : nullptr;
        if (Clip* object = pickaxe ? pickaxe->child("objekt") : nullptr) object->gotoAndPlay("ablegen");
        Clip* root = levelRoot(*this);
        Clip* chara = root ? root->clipRef("chara") : nullptr;
        if (!chara) return;
        // The plain figure takes the place of the swing that split the rock, on the very tick
        // the swing would give the controls back; it does that for the swing.
        Clip* figure = chara->child("figur");
        Clip* stand = figure ? figure->child("stand") : nullptr;
        const bool cutsTheSwing = stand && stand->currentLabel() == "zuschlagen";
        chara->gotoAndStop(1);
        if (cutsTheSwing) releaseControls(*root);
    }

    const RockDiff& diff_;
};

// ---- the felling trees ---------------------------------------------------------------------

// What one tree does differently from the others: the chasm zone it lies across.
struct TreeDiff {
    const char* className;
    const char* chasm;
};

const TreeDiff kTrees[] = {
    // class               chasm zone
    {"baum_umfallen_159", "abgrund_letzte"},
    {"baum_umfallen_81", "abgrund1"},
    {"treedestroy2_85", "abgrund2"},
};

// Stands on frame 1 while its falling animation takes the strikes; on "gefallen" it lies across
// its chasm, whose zone goes out of play. The pickaxe stays in the hands and can be put down.
class FellingTree : public Clip {
public:
    explicit FellingTree(const TreeDiff& diff) : diff_(diff) {}

    void setup() override {
        onFrame(1, [this] { stop(); });
        if (int fallen = labelFrame("gefallen")) onFrame(fallen, [this] { liesAcross(); });
    }

private:
    void liesAcross() {
        stop();
        retireZone(*this);
        level::moveWorldChild(*this, diff_.chasm, kOutOfPlay);
        if (Clip* root = levelRoot(*this)) root->set("kann_objekt_ablegen", "ja");
    }

    const TreeDiff& diff_;
};

// The falling animation's frames: each strike plays it on to its next rest.
constexpr int kShakeStart = 2, kFirstRest = 60, kSecondRest = 120, kFallStart = 121, kDown = 230;

// `tree_umfallen_ani_160`, the tree's `fallenderbaum`: shakes with the first two strikes and
// falls with the third. While it moves, the tree offers no strike.
class FallingTree : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kShakeStart, [this] { showZone(false); });
        for (int rest : {kFirstRest, kSecondRest})
            onFrame(rest, [this] {
                showZone(true);
                stop();
            });
        onFrame(kFirstRest + 1, [this] { showZone(false); });
        onFrame(kFallStart, [this] {
            showZone(false);
            // The hint has done its work for good.
            if (Clip* hint = tree() ? tree()->child("blase") : nullptr) hint->setVisible(false);
        });
        onFrame(kDown, [this] {
            stop();
            if (Clip* t = tree()) t->gotoAndStop("gefallen");
        });
    }

private:
    Clip* tree() const { return parent(); }
    void showZone(bool shown) {
        if (Clip* zone = tree() ? zoneOf(*tree()) : nullptr) zone->setVisible(shown);
    }
};

// `baumstamm_liegt_79`: the trunk lying across the chasm shows only near the character; it takes
// part in no test (the chasm zone moving away is what lets the character over).
constexpr unsigned kTrunkStops = level::frameSet({2, 4});
const level::CullDiff kTrunk{"baumstamm_liegt_79", "map5", 1, nullptr, 1, 4, kTrunkStops, false, false,
                             level::CullForm::Visibility};

}  // namespace

const char* clearedBy(const Clip& c) {
    if (dynamic_cast<const BreakableRock*>(&c)) return c.num("stadium") < kBroken ? kPickaxe : nullptr;
    if (dynamic_cast<const FellingTree*>(&c)) {
        const int fallen = c.labelFrame("gefallen");
        return fallen && c.currentFrame() < fallen ? kPickaxe : nullptr;
    }
    return nullptr;
}

bool blowUnderWay(const Clip& obstacle) {
    if (!dynamic_cast<const BreakableRock*>(&obstacle) && !dynamic_cast<const FellingTree*>(&obstacle)) return false;
    const Clip* zone = zoneOf(obstacle);
    const Clip* timer = obstacle.child("dmg_time");
    // A zone gone inert offers no more strikes: nothing is under way any longer.
    if (!zone || zone->currentFrame() != 1) return false;
    return !zone->visible() || (timer && timer->isPlaying());
}

Clip* obstacleMidBlow(Clip& from) {
    Clip* world = level::levelWorld(from);
    if (!world) return nullptr;
    for (const ClipPtr& c : world->children())
        if (blowUnderWay(*c)) return c.get();
    return nullptr;
}

bool isObstacle(const Clip& c) {
    return dynamic_cast<const BreakableRock*>(&c) || dynamic_cast<const FellingTree*>(&c) ||
           dynamic_cast<const IceChunk*>(&c);
}

void registerObstacleClasses(ClassRegistry& reg) {
    reg.add<IceChunk>("brocken_fallen_36", {Need::minFrames(kChunkDown)});

    for (const RockDiff& d : kRocks)
        reg.add(d.className, ClassInfo{[&d] { return std::make_shared<BreakableRock>(d); },
                                       {Need::minFrames(kBroken), Need::child("interact", kBroken),
                                        Need::child("dmg_time", 1), Need::child("dmg_time", kBroken - 1)}});
    for (const TreeDiff& d : kTrees)
        reg.add(d.className, ClassInfo{[&d] { return std::make_shared<FellingTree>(d); },
                                       {Need::minFrames(2), Need::label("gefallen"), Need::child("interact", 1),
                                        Need::child("interact", 2), Need::child("dmg_time", 1),
                                        Need::child("fallenderbaum", 1), Need::child("blase", 1)}});

    std::vector<Need> zone = InteractionZone::needs();
    zone.push_back(Need::child("form", 1));
    reg.add<DestroyZone>("interaktion_destroy_163", zone);
    reg.add<ReleaseMarker>("touch_interact_45", {Need::child("glanz", 1)});

    for (const TimerDiff& d : kTimers)
        reg.add(d.className, ClassInfo{[&d] { return std::make_shared<DamageTimer>(d); }, {Need::minFrames(kBlow + 1)}});
    reg.add<FallingTree>("tree_umfallen_ani_160", {Need::minFrames(kDown)});
    reg.add("baumstamm_liegt_79",
            ClassInfo{[] { return std::make_shared<level::CulledScenery>(std::vector<level::CullDiff>{kTrunk}); },
                      level::culledNeeds(kTrunk)});
}

}  // namespace wm::goals
