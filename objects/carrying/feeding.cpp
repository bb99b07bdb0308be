// Feeding: the objective moves one frame on per accepted delivery; each stage frame empties the
// character's hands, takes the eaten object out of play and does the stage's own steps. The
// three objectives are one clip design with a row each; their zones are one design too.
#include "objects/carrying/feeding.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "level/culling.h"
#include "level/joystick.h"
#include "level/level_api.h"
#include "level/walls.h"
#include "objects/goals/control_lock.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::carrying {

namespace {

using level::fieldIs;
using level::levelRoot;

// Content faults the needs cannot state are logged while the clip is set up, where the content
// checker reports them.
void complain(const Clip& c, const std::string& what) {
    c.stage().log().write((c.symbol() ? c.symbol()->name : c.name()) + ": " + what);
}

// The symbol placed at a path of instance names below `s` (on any frame), or null.
const Symbol* placedAt(const Symbol* s, const std::string& path) {
    std::string rest = path;
    while (s && !rest.empty()) {
        std::size_t slash = rest.find('/');
        const Placement* p = s->placementNamed(rest.substr(0, slash));
        s = p ? p->symbol : nullptr;
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    }
    return s;
}

std::string firstName(const std::string& path) { return path.substr(0, path.find('/')); }

// ---- the objective -------------------------------------------------------------------------

enum class Act {
    MoveWorldChild,   // the world clip's child `path` moves by `amount` (down when positive)
    Play,             // the clip plays on from where it stands
    PlayFromStart,    // the clip plays from its frame 1
    PlayLabel,        // the clip plays from `label`
    LightFlame,       // the flame's culling clip is told the fire burns: `flamme_stadium` 2
};

// One thing a stage frame does besides emptying the hands and retiring the eaten object.
struct StageStep {
    int frame;
    Act act;
    bool inWorld;                  // `path` starts at the world clip, else at the objective
    const char* path;
    double amount = 0;
    const char* label = nullptr;
};

// What one feeding objective does differently from the others.
struct FeedingDiff {
    const char* className;
    const char* zoneClass;                // its zone `schwein_interaktion`, which says what it eats
    int deliveries;                       // one stage frame each after frame 1
    std::vector<const char*> carryables;  // the world's kind wrappers it may have eaten from
    std::vector<StageStep> steps;
};

const FeedingDiff kFeedings[] = {
    // The pig of the mountain pastures: two yellow apples, then the barrier goes and it walks off.
    {"schwein_groß_127", "schwein_interaktion_137", 2, {"frucht1", "frucht2"},
     {
         {3, Act::MoveWorldChild, true, "sperre", 5000},
     }},
    // The fire of the frozen heights: three pieces of wood; its last blaze drops the ice chunk.
    {"schwein_groß_92", "schwein_interaktion_99", 3, {"objekt1", "objekt2", "objekt3"},
     {
         {2, Act::LightFlame, false, "feuer/feuer/feuer/plop"},
         {3, Act::PlayFromStart, false, "flamme"},
         {3, Act::LightFlame, false, "flamme/feuer/feuer/plop"},
         {4, Act::PlayFromStart, false, "flamme"},
         {4, Act::Play, true, "eisbrucke/eisbrocken"},
         {4, Act::LightFlame, false, "flamme/feuer/feuer/plop"},
     }},
    // The beaver of the river woods: two pieces of wood; it gnaws the first, then fells the tree.
    {"schwein_groß_82", "schwein_interaktion_99", 2, {"objekt1", "objekt2"},
     {
         {2, Act::PlayLabel, false, "biber/stand", 0, "knabbern"},
         {3, Act::Play, false, "biber"},
     }},
};

class FeedingObjective : public Clip {
public:
    explicit FeedingObjective(const FeedingDiff& diff) : diff_(diff) {}

    void setup() override {
        checkContent();
        onFrame(1, [this] {
            stop();
            set("stadium", 1);
        });
        for (int f = 2; f <= lastStage(); ++f) onFrame(f, [this, f] { enterStage(f); });
    }

    // The zone's accepted delivery: one stage on. Once it has had enough, nothing.
    void feed() {
        if (currentFrame() < lastStage()) nextFrame();
    }

    FeedingWants wants() const {
        FeedingWants w;
        w.carryables.assign(diff_.carryables.begin(), diff_.carryables.end());
        w.remaining = std::max(0, lastStage() - currentFrame());
        return w;
    }

private:
    int lastStage() const { return diff_.deliveries + 1; }

    void enterStage(int frame) {
        stop();
        if (Clip* root = levelRoot(*this)) {
            // The character shows its plain figure again at once, without a put-down.
            root->set("charatraegt", "nichts");
            root->set("charazustand", "anland");
        }
        retireEaten();
        for (const StageStep& step : diff_.steps)
            if (step.frame == frame) run(step);
        set("stadium", frame);
    }

    // The carryable in the hands leaves play for good. One whose pick-up is still running counts
    // too: its hands already show it, and once carried it could be fed a second time.
    void retireEaten() {
        Clip* world = level::levelWorld(*this);
        if (!world) return;
        for (const char* name : diff_.carryables) {
            Clip* wrapper = world->child(name);
            Clip* carryable = wrapper ? wrapper->child("objekt") : nullptr;
            if (!carryable) continue;
            if (!fieldIs(carryable, "objekt_wird_getragen", "ja") && !fieldIs(carryable, "objektzustand", "wirdgetragen"))
                continue;
            carryable->gotoAndStop("standby");
            wrapper->setY(wrapper->y() - 2000);
        }
    }

    void run(const StageStep& step) {
        if (step.act == Act::MoveWorldChild) {
            level::moveWorldChild(*this, step.path, step.amount);
            return;
        }
        Clip* base = step.inWorld ? level::levelWorld(*this) : this;
        Clip* target = base ? base->descendant(step.path) : nullptr;
        if (!target) {
            stage().log().write(path() + ": nothing at `" + step.path + "` to play");
            return;
        }
        switch (step.act) {
            case Act::Play: target->play(); break;
            case Act::PlayFromStart: target->gotoAndPlay(1); break;
            case Act::PlayLabel: target->gotoAndPlay(step.label); break;
            case Act::LightFlame: target->set("flamme_stadium", 2); break;
            case Act::MoveWorldChild: break;
        }
    }

    void checkContent() {
        const Symbol* s = symbol();
        if (!s) return;
        const Symbol* zone = placedAt(s, "schwein_interaktion");
        if (zone && zone->className != diff_.zoneClass)
            complain(*this, "its zone `schwein_interaktion` is `" + zone->className + "`, not `" + diff_.zoneClass + "`");
        for (const StageStep& step : diff_.steps) {
            if (step.inWorld) continue;   // the level's layout, not this symbol's
            const Symbol* target = placedAt(s, step.path);
            if (!target)
                complain(*this, std::string("places nothing at `") + step.path + "`");
            else if (step.label && !target->labelFrame(step.label))
                complain(*this, std::string("`") + step.path + "` needs the label `" + step.label + "`");
        }
    }

    const FeedingDiff& diff_;
};

std::vector<Need> objectiveNeeds(const FeedingDiff& d) {
    std::vector<Need> needs{Need::minFrames(d.deliveries + 1), Need::child("schwein_interaktion", 1)};
    for (const StageStep& step : d.steps)
        if (!step.inWorld) needs.push_back(Need::child(firstName(step.path), step.frame));
    return needs;
}

// ---- the feeding zone ----------------------------------------------------------------------

struct ZoneDiff {
    const char* className;
    const char* tickHandler;
    const char* wants;   // the kind in the hands that the objective takes
    bool locksPutDown;   // a tap on the carried object reaches the button instead of putting it down
};

const ZoneDiff kZones[] = {
    // class                    tick handler    wants        locks the put-down
    {"schwein_interaktion_137", "schwein", "apfelgelb", false},
    {"schwein_interaktion_99", "bringenquest", "holz", true},
};

// Shows its button while the shadow stands in it with the wanted kind in the hands; a tap on the
// button then feeds the objective it belongs to.
class FeedingZone : public goals::InteractionZone {
public:
    explicit FeedingZone(const ZoneDiff& diff)
        : InteractionZone({diff.tickHandler, "steuerverbotlaufen_briefkasten2", "briefkasten_klick2"}), diff_(diff) {}

    void setup() override {
        InteractionZone::setup();
        if (const Symbol* b = symbol() ? placedAt(symbol(), "interaktion") : nullptr)
            for (const char* label : {"erscheint", "verschwindet"})
                if (!b->labelFrame(label)) complain(*this, std::string("child `interaktion` needs the label `") + label + "`");
    }

protected:
    void test(Clip& root) override {
        const bool offered = offers(root);
        showButton(offered);
        if (diff_.locksPutDown) {
            if (offered)
                root.set("kann_objekt_ablegen", "nein");
            else if (shown_)
                // Only as its own button goes away, so it never undoes another zone's lock.
                root.set("kann_objekt_ablegen", "ja");
        }
        shown_ = offered;
    }

    // The button is the guard, and the tap checks it once more: a tap that reaches a button
    // the zone no longer offers feeds nothing.
    void onTap(Clip& root, PointerEvent& ev) override {
        ev.consume();
        if (!offers(root)) return;
        if (auto* objective = dynamic_cast<FeedingObjective*>(parent()))
            objective->feed();
        else
            stage().log().write(path() + ": not inside a feeding objective");
    }

private:
    bool offers(const Clip& root) const { return shadowInside(root) && fieldIs(&root, "charatraegt", diff_.wants); }

    const ZoneDiff& diff_;
    bool shown_ = false;
};

// ---- the pig's clips -----------------------------------------------------------------------

constexpr int kWalkOffLock = 2, kWallsGo = 190, kWalkOffEnd = 499;
constexpr double kWallsShift = 2000;

// `schwein_läuft_animation_140`: the fed pig walks off while the player watches without
// controls; halfway the walls beside it go.
class PigWalkOff : public Clip {
public:
    void setup() override {
        onFrame(kWalkOffLock, [this] {
            Clip* root = levelRoot(*this);
            if (!root) return;
            goals::lockControls(*root);
            level::stopJoystick(*root);
        });
        onFrame(kWallsGo, [this] {
            level::moveWorldChild(*this, "schwein_wandoben", kWallsShift);
            level::moveWorldChild(*this, "schwein_wandunten", kWallsShift);
        });
        onFrame(kWalkOffEnd, [this] {
            stop();
            goals::releaseControls(*this);
        });
    }
};

constexpr int kEatingEnd = 132;

// `schwein_frisst_animation_139`: the head goes down to eat, the clip rests once eaten.
class PigEating : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            if (Clip* head = child("kopf")) head->gotoAndStop(2);
        });
        onFrame(kEatingEnd, [this] { stop(); });
    }
};

// The legs of the walking cycle start out of step; `fus1` runs from its own frame 1.
struct LegStart {
    const char* leg;
    int frame;
};
const LegStart kLegStarts[] = {{"fus2", 20}, {"fus3", 60}, {"fus4", 40}};

// `schweinlaufen_ani_141`: the pig's walking cycle.
class PigWalkCycle : public Clip {
public:
    void setup() override {
        for (const LegStart& l : kLegStarts) {
            const Symbol* leg = symbol() ? placedAt(symbol(), l.leg) : nullptr;
            if (leg && leg->frames < l.frame)
                complain(*this, std::string("child `") + l.leg + "` needs at least " + std::to_string(l.frame) + " frames");
        }
        onFrame(1, [this] {
            for (const LegStart& l : kLegStarts)
                if (Clip* leg = child(l.leg)) leg->gotoAndPlay(l.frame);
        });
    }
};

// ---- culling of staged objects -------------------------------------------------------------

// A staged object (a parent with `stadium` and the label "plop") rests on "plop" while the
// character is far away and on its stage's frame near it; from stage 3 on it is never culled
// again. Coming back from "plop" runs the stage frame's action once more.
struct StagedDiff {
    level::CullDiff cull;
    bool restsOnFrame1;   // never gets to its check: the object is always drawn
};

constexpr unsigned kEvenOfTen = level::frameSet({2, 4, 6, 8, 10});

const StagedDiff kStaged[] = {
    // class               level          factor part     check loop  standby stops  to 3   telescope
    {{"plop_schwain_60", "map5", 1, nullptr, 1, 10, kEvenOfTen, true, false}, false},
    {{"plop_schwain_138", "mountains1", 1, nullptr, 3, 10, kEvenOfTen, true, false}, true},
};

constexpr int kNeverCulled = 3;

class StagedCulling : public level::CulledScenery {
public:
    explicit StagedCulling(const StagedDiff& diff) : CulledScenery({diff.cull}), restsOnFrame1_(diff.restsOnFrame1) {}

    void setup() override {
        CulledScenery::setup();
        if (restsOnFrame1_) onFrame(1, [this] { stop(); });
    }

protected:
    void cull(Clip& /*root*/, bool full, bool leaving) override {
        Clip* staged = parent();
        if (!staged) return;
        if (leaving) staged->gotoAndStop("plop");
        const int stage = static_cast<int>(staged->num("stadium"));
        if (!full)
            staged->gotoAndStop("plop");
        else if (stage >= 1 && stage <= kNeverCulled)
            staged->gotoAndStop(stage);
        if (stage == kNeverCulled) {
            staged->gotoAndStop(kNeverCulled);
            gotoAndStop(kNeverCulled);
        }
    }

private:
    bool restsOnFrame1_;
};

}  // namespace

std::optional<FeedingWants> feedingWants(const Clip& c) {
    auto* objective = dynamic_cast<const FeedingObjective*>(&c);
    if (!objective) return std::nullopt;
    return objective->wants();
}

void registerFeedingClasses(ClassRegistry& reg) {
    for (const FeedingDiff& d : kFeedings)
        reg.add(d.className, ClassInfo{[&d] { return std::make_shared<FeedingObjective>(d); }, objectiveNeeds(d)});

    for (const ZoneDiff& d : kZones)
        reg.add(d.className, ClassInfo{[&d] { return std::make_shared<FeedingZone>(d); }, goals::InteractionZone::needs()});

    reg.add<PigWalkOff>("schwein_läuft_animation_140", {Need::minFrames(kWalkOffEnd)});
    reg.add<PigEating>("schwein_frisst_animation_139", {Need::minFrames(kEatingEnd), Need::child("kopf", 1)});
    std::vector<Need> legs;
    for (const char* leg : {"fus1", "fus2", "fus3", "fus4"}) legs.push_back(Need::child(leg, 1));
    reg.add<PigWalkCycle>("schweinlaufen_ani_141", legs);

    for (const StagedDiff& d : kStaged)
        reg.add(d.cull.className,
                ClassInfo{[&d] { return std::make_shared<StagedCulling>(d); }, level::culledNeeds(d.cull)});
}

}  // namespace wm::carrying
