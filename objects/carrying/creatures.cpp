// The beaver's run and the tree it fells, and the culling clips of the animated scenery. The
// culling clips are rows of the scenery culling design; only the fire's flame finds its centre
// in a way of its own.
#include "objects/carrying/creatures.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "level/culling.h"
#include "level/level_api.h"
#include "level/walls.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::carrying {

namespace {

using level::CullDiff;
using level::CullForm;
using level::frameSet;
using level::levelRoot;

// ---- the beaver and its tree ---------------------------------------------------------------

constexpr int kTreeGoes = 506, kRunEnd = 647;

// `bieber_play_83`: the beaver waits on frame 1 (its figure `stand` plays by itself); played, it
// runs to the tree, gnaws it through and sets it falling.
class BeaverRun : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kTreeGoes, [this] {
            // The beaver sits in its objective, which sits in the world.
            Clip* objective = parent();
            Clip* world = objective ? objective->parent() : nullptr;
            if (Clip* tree = world ? world->child("baum") : nullptr)
                tree->play();
            else
                stage().log().write(path() + ": no tree `baum` to fell");
        });
        onFrame(kRunEnd, [this] { stop(); });
    }
};

// How the level shakes as the tree hits the ground; it sums to nothing.
struct Shake {
    int frame;
    double dy;   // the level root's y changes by this
};
const Shake kShake[] = {
    {241, +10}, {243, -10}, {245, +10}, {247, -10},
    {250, +5},  {252, -5},  {255, +5},  {257, -5},
    {260, +2},  {262, -2},  {265, +2},  {268, -2},
};
constexpr int kGapOpens = 272;
constexpr double kGapShift = -5000;   // up, out of play

// `bär_1_94`, the world's `baum`: rests until the beaver sets it off, falls (frames 2 to 240),
// shakes the level and then lets the river `abgrund2` be crossed.
class FallingTree : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
        for (const Shake& s : kShake) {
            double dy = s.dy;
            onFrame(s.frame, [this, dy] {
                if (Clip* root = levelRoot(*this)) root->setY(root->y() + dy);
            });
        }
        onFrame(kGapOpens, [this] {
            stop();
            level::moveWorldChild(*this, "abgrund2", kGapShift);
        });
    }
};

// `abschnitt_schleife`: a clip whose labels cut its timeline into sections that each loop on
// their own; a section's last frame only sends it back to the section's first. The beaver's
// figure idles in its first section until it is sent to its gnawing.
class SectionLoop : public Clip {
public:
    void setup() override {
        std::vector<int> starts{1};
        if (symbol())
            for (const auto& [label, frame] : symbol()->labels) starts.push_back(frame);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            int start = starts[i];
            int end = i + 1 < starts.size() ? starts[i + 1] - 1 : totalFrames();
            if (end > start) onFrame(end, [this, start] { gotoAndPlay(start); });
        }
    }
};

// ---- culling clips of the animated scenery -------------------------------------------------

constexpr unsigned kEvenOfFour = frameSet({2, 4});
constexpr unsigned kEvenOfTen = frameSet({2, 4, 6, 8, 10});

struct CreatureCulling {
    CullDiff cull;
    bool centredByFire;   // the fire's flame: its centre moves once the fire burns
};

const CreatureCulling kCulling[] = {
    // class                  level         factor part              check loop standby stops     to 3   telescope
    // a watcher's figure, its standing pose resting on "plop"
    {{"baer1_plop_111",       "map5",       1,     "../chara/stand", 1,    4,   kEvenOfFour,       false, false,
      CullForm::PlopLabel}, false},
    // the bear beside the path
    {{"baer1_plop_105",       "map4",       1,     "../baer",        1,    4,   kEvenOfFour,       false, false}, false},
    // the post
    {{"pflock_ohne_seil_30",  "map4",       1,     "objekt",         1,    10,  kEvenOfTen,        true,  false}, false},
    // the smoke over the hut, which shows and hides itself; frame 45 goes on from "replay"
    {{"rauch_120",            "mountains1", 1,     nullptr,          37,   45,  0,                 false, false,
      CullForm::Visibility, nullptr, 1, "replay"}, false},
    // the fire's flame and glow; frame 8 goes on from frame 2
    {{"plop_animated_obj_97", "map4",       1,     "../flame",       2,    8,   frameSet({3, 5}),  false, false,
      CullForm::Frames, "../schein", 2}, true},
};

constexpr const char* kFlameStage = "flamme_stadium";

// `plop_animated_obj_97`, `plop` inside `feuer` inside `feuer` inside the fire's `feuer` or
// `flamme`: until the fire says it burns, its centre is that `feuer` or `flamme` (three levels
// up, measured inside the fire); from then on the fire itself (four levels up).
class FlameCulling : public level::CulledScenery {
public:
    using CulledScenery::CulledScenery;

    void setup() override {
        CulledScenery::setup();
        // A flame that comes with its stage frame is lit before its own frame 1 runs: the fire's
        // word stands.
        onFrame(1, [this] {
            if (!has(kFlameStage)) set(kFlameStage, 1);
        });
    }

protected:
    Clip* centre() override {
        int up = num(kFlameStage) == 1 ? 3 : 4;
        Clip* c = this;
        for (int i = 0; i < up && c; ++i) c = c->parent();
        return c;
    }
};

}  // namespace

void registerCreatureClasses(ClassRegistry& reg) {
    reg.add<BeaverRun>("bieber_play_83", {Need::minFrames(kRunEnd), Need::child("stand", 1)});
    reg.add<FallingTree>("bär_1_94", {Need::minFrames(kGapOpens)});
    reg.add<SectionLoop>("abschnitt_schleife", {Need::minFrames(2)});

    for (const CreatureCulling& d : kCulling) {
        const CreatureCulling* row = &d;
        reg.add(d.cull.className, ClassInfo{[row]() -> std::shared_ptr<Clip> {
                                                std::vector<CullDiff> rows{row->cull};
                                                if (row->centredByFire) return std::make_shared<FlameCulling>(rows);
                                                return std::make_shared<level::CulledScenery>(rows);
                                            },
                                            level::culledNeeds(d.cull)});
    }
}

}  // namespace wm::carrying
