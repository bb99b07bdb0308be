#include "objects/carrying/carrying_poses.h"

#include <vector>

#include "level/level_api.h"
#include "objects/goals/control_lock.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::carrying {

namespace {

using level::fieldIs;
using level::levelRoot;

// The object in the hands sits nearer the body for these kinds than for the rest.
constexpr double kNearHold = -45;
constexpr double kFarHold = -73;

// What one carrying figure class does differently from the others.
struct FigureDiff {
    const char* className;
    bool placesObject;                    // sets the held object's x on the standing frame
    std::vector<const char*> nearKinds;   // kinds held near the body
    bool passesPresses;                   // takes no pointer input itself
};
const FigureDiff kFigures[] = {
    // class             places x  near kinds              passes presses
    {"charatragen_144", true, {"apfelgelb"}, true},
    {"charatragen_68", false, {}, false},
    {"charatragen_120", true, {"apfelgelb", "holz"}, true},
};

// The figure's poses and the run of the held object that starts with each.
struct PoseRun {
    int frame;
    const char* run;
    bool moving;   // `charalaufen`
};
const PoseRun kPoseRuns[] = {
    {1, "stehenbleiben", false},
    {2, "laufenanfang", true},
    {3, "springen", true},
    {4, "fallen", true},
};

// `charatragen_144` and its forms: the carrying figure.
class CarryFigure : public Clip {
public:
    explicit CarryFigure(FigureDiff diff) : diff_(std::move(diff)) {}
    void setup() override {
        for (const PoseRun& pose : kPoseRuns) onFrame(pose.frame, [this, pose] { enter(pose); });
    }

private:
    void enter(const PoseRun& pose) {
        Clip* root = levelRoot(*this);
        if (pose.frame == 1) {
            if (diff_.passesPresses) setInput(false);
            stop();
        }
        if (root) root->set("charalaufen", pose.moving ? "ja" : "nein");
        Clip* held = child("objekt");
        if (!held) return;
        held->gotoAndPlay(pose.run);
        if (pose.frame == 1 && diff_.placesObject) held->setX(holdsNear(root) ? kNearHold : kFarHold);
    }

    bool holdsNear(const Clip* root) const {
        for (const char* kind : diff_.nearKinds)
            if (fieldIs(root, "charatraegt", kind)) return true;
        return false;
    }

    FigureDiff diff_;
};

// The held object of the figure that holds `stand`.
Clip* heldObject(Clip& stand) {
    Clip* figure = stand.parent();
    return figure ? figure->child("objekt") : nullptr;
}

constexpr int kHandsFull = 14;   // the pick-up pose's hands reach the object
constexpr int kPickUpEnd = 30;

// `charatragenstehen_145` (and `_69`, which leaves the pointer flag alone): standing with the
// object, the pick-up pose before it, and the frames for the wind-up and the strike.
class CarryStand : public Clip {
public:
    explicit CarryStand(bool passesPresses) : passesPresses_(passesPresses) {}
    void setup() override {
        onFrame(1, [this] {
            if (passesPresses_) setInput(false);
            Clip* root = levelRoot(*this);
            if (fieldIs(root, "objektaufnahmeanimation", "ja")) {
                if (Clip* held = heldObject(*this)) held->setVisible(false);
            } else {
                // Stopping after a walk with the object in the hands is no pick-up: no bending
                // down for it again.
                gotoAndStop("stand");
            }
        });
        onFrame(kHandsFull, [this] {
            if (Clip* root = levelRoot(*this)) root->set("objektaufnahmeanimation", "nein");
            if (Clip* held = heldObject(*this)) held->setVisible(true);
        });
        onFrame(kPickUpEnd, [this] { stop(); });
        onLabel("sprungansatz", [this] {
            if (Clip* held = heldObject(*this)) held->gotoAndPlay("sprungansatz");
        });
    }

private:
    bool passesPresses_;
};

// `objekt_allezustände_149`: the object in the hands; each run ends by looping or resting.
class HeldObject : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { setInput(false); });
        onFrame(90, [this] { gotoAndPlay("stehen"); });
        onFrame(172, [this] { gotoAndPlay("laufen"); });
        onFrame(321, [this] { stop(); });
        onFrame(380, [this] { stop(); });
        onFrame(475, [this] { gotoAndPlay("stehen"); });
    }
};

constexpr int kWindUpEnd = 194;

// `sprungaufzieh_ani_mit_objekt_147`: the crouch with the object; held too long, the stand
// comes back up while the button is still down.
class CarryWindUp : public Clip {
public:
    void setup() override {
        onFrame(kWindUpEnd, [this] {
            stop();
            if (Clip* stand = parent()) stand->gotoAndStop("stand");
        });
    }
};

constexpr int kStrikeFree = 70;
constexpr int kStrikeEnd = 83;

// `zuschlagen_ani_148`: one swing of the pickaxe, with the controls taken for its length.
class Strike : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            if (Clip* stand = parent())
                if (Clip* held = heldObject(*stand)) held->gotoAndPlay("zuschlagen");
            goals::lockControls(*this);
        });
        onFrame(kStrikeFree, [this] { goals::releaseControls(*this); });
        onFrame(kStrikeEnd, [this] {
            if (Clip* stand = parent()) stand->gotoAndStop("stand");
        });
    }
};

// `sprung_animation_objekt_48`: lifts its sibling `objekt` to the carried height and rests.
class JumpHeight : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            if (Clip* p = parent())
                if (Clip* sibling = p->child("objekt")) sibling->setY(-80);
        });
    }
};

}  // namespace

void registerPoseClasses(ClassRegistry& reg) {
    for (const FigureDiff& d : kFigures) {
        FigureDiff row = d;
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<CarryFigure>(row); },
                                       {Need::minFrames(4), Need::label("stehen"), Need::label("laufen"),
                                        Need::label("springen"), Need::label("totfallen"), Need::child("objekt", 1),
                                        Need::child("stand", 1)}});
    }
    std::vector<Need> stand{Need::minFrames(kPickUpEnd + 1), Need::label("stand"), Need::label("sprungansatz"),
                            Need::label("zuschlagen")};
    reg.add("charatragenstehen_145", ClassInfo{[] { return std::make_shared<CarryStand>(true); }, stand});
    reg.add("charatragenstehen_69", ClassInfo{[] { return std::make_shared<CarryStand>(false); }, stand});
    std::vector<Need> held{Need::minFrames(475), Need::child("objekt")};
    for (const char* run : {"stehenbleiben", "stehen", "laufenanfang", "laufen", "springen", "fallen", "sprungansatz",
                            "zuschlagen"})
        held.push_back(Need::label(run));
    reg.add<HeldObject>("objekt_allezustände_149", held);
    reg.add<CarryWindUp>("sprungaufzieh_ani_mit_objekt_147", {Need::minFrames(kWindUpEnd)});
    reg.add<Strike>("zuschlagen_ani_148", {Need::minFrames(kStrikeEnd)});
    reg.add<JumpHeight>("sprung_animation_objekt_48");
}

}  // namespace wm::carrying
