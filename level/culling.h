#pragma once
// Scenery far from the character switches to a cheap form: on one check frame of its looping
// timeline each piece tests the shadow against its plop box (plop_radius x its factor) and sends
// its culled part to the full frame 1 inside, the cheap frame 2 outside (or shows and hides
// itself). The creatures' culling clips and the staged objects' are rows and forms of this too.
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/registry.h"

namespace wm::level {

// The clip that sits directly in the level's world clip: `c` itself or the ancestor of `c`
// that does. Its position is the reference of the plop box. Null outside a world.
Clip* worldChild(Clip& c);

// How the culled part shows its two forms.
enum class CullForm {
    Frames,       // each part: the full frame 1, the cheap frame 2
    PlopLabel,    // each part: the full frame 1, the cheap label "plop"
    Visibility,   // the clip itself: shown, hidden
};

// What one culled scenery class does differently from the others, in one level movie.
struct CullDiff {
    const char* className;
    const char* level;     // the level movie this row belongs to
    double factor;         // the plop box's half-size is plop_radius x factor
    const char* part;      // the culled part: a child's name, or a path from the clip ("../baer")
    int checkFrame;
    int loop;              // frames of the looping timeline
    unsigned standbyStops; // frames that stop once the level is left (frameSet)
    bool toFrame3;         // left level seen on the check frame: rest on frame 3, else stop there
    bool telescope;        // keeps its full form while the player looks through the telescope
    CullForm form = CullForm::Frames;
    const char* part2 = nullptr;      // a second part switched with the first
    int loopBack = 1;                 // where the loop's last frame goes on from
    const char* loopLabel = nullptr;  // ... or this label
};

// A culled scenery clip. One class name may carry different rows in different level movies;
// the clip picks its row by the movie its symbol comes from (the "map5" row elsewhere).
class CulledScenery : public Clip {
public:
    explicit CulledScenery(std::vector<CullDiff> rows) : rows_(std::move(rows)) {}
    void setup() override;
    const CullDiff& row() const { return row_; }

protected:
    // The clip whose position is the centre of the plop box: the one sitting in the world.
    virtual Clip* centre();
    // Shows the full or the cheap form; `leaving` says this pass saw the level being left.
    virtual void cull(Clip& root, bool full, bool leaving);

private:
    void check();

    std::vector<CullDiff> rows_;
    CullDiff row_{};
};

// The content needs of a culled class's row: its loop, its culled child on the check frame,
// its loop label.
std::vector<Need> culledNeeds(const CullDiff& row);

// The culled child of several scenery classes: its full frame 1 takes no presses.
class CulledPart : public Clip {
public:
    void setup() override;
};

// Called by registerCameraClasses.
void registerCullingClasses(ClassRegistry& reg);

}  // namespace wm::level
