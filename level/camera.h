#pragma once
// The level's picture: the camera clip with its parallax layers, the world clip that eases after
// the camera target and redraws its children in order of y, the pacer that thins that sort out,
// and the tutorial world's tip triggers.
#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::level {

// Each tick the camera point closes 1/divisor of its distance to the target.
inline constexpr double kCameraDivisor = 20;
// The intro flight's slow glide.
inline constexpr double kIntroCameraDivisor = 120;

// Where the near layer's two tiles stand inside their holders when the layer is scrolled by
// `scrolled` (minus the holders' x) and a tile is `width` wide; they leapfrog as the layer
// scrolls left.
double leadingTileX(double scrolled, double width);
double trailingTileX(double scrolled, double width);

// Redraws the world clip's children in order of their y: the lowest on screen in front.
void resort(Clip& world);
// Registers the world clip's depth sort as its tick handler `verschiebung`.
void registerSort(Clip& world);

// The camera clip `appcam`: opening, standby and unload frames.
class CameraClip : public Clip {
public:
    void setup() override;
};

// What one world clip does differently from the others.
struct WorldDiff {
    const char* className;
    bool tutorialTriggers;
};

// The world clip `app`: the camera step, the depth sort, and its own unload frames.
class WorldClip : public Clip {
public:
    explicit WorldClip(const WorldDiff& diff) : diff_(diff) {}
    void setup() override;

private:
    void start();
    void moveCamera();
    void testTutorialTriggers();

    WorldDiff diff_;
};

// The near parallax layer, whose two tiles leapfrog on its frame 2.
class NearLayer : public Clip {
public:
    void setup() override;
};

// The y-sort pacer: lets the world's sort run on one tick in six.
class SortPacer : public Clip {
public:
    void setup() override;
};

// Registers the camera, world, parallax and pacer classes, the culled scenery (culling.h) and the
// intro flights (objects/goals/intro.h).
void registerCameraClasses(ClassRegistry& reg);

}  // namespace wm::level
