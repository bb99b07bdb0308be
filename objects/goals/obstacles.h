#pragma once
// The obstacles that clear a way: what keeps a stretch of a level shut until the player opens it.
// A breakable rock sits boxed in by four walls and breaks after four strikes of the pickaxe; a
// felling tree falls after three across a chasm; the ice chunk falls into the ice bridge's break
// when the fire has blazed up. Each clears its way by moving walls or chasm zones out of play.
namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::goals {

// The rocks `destroy_rock_50` and `rock_2_67`, the trees `baum_umfallen_159`, `baum_umfallen_81`
// and `treedestroy2_85`, their destroy zone `interaktion_destroy_163`, the damage timers
// `damage_time_59` and `dmg_time_tree_165`, the falling tree `tree_umfallen_ani_160`, the lying
// trunk `baumstamm_liegt_79`, the release marker `touch_interact_45` and the ice chunk
// `brocken_fallen_36`.
void registerObstacleClasses(ClassRegistry& reg);

// For a rock or tree still standing in the way, the kind of carryable whose strikes clear it
// (`getragenesobjekt`); null for one cleared, and for a clip of any other class.
const char* clearedBy(const Clip& c);

// Whether a blow at the rock or tree `obstacle` is still under way: the swing, or the shake that
// follows it, until the obstacle offers the next strike (or none, once cleared).
bool blowUnderWay(const Clip& obstacle);
// The obstacle of the level holding `from` at which a blow is under way, if any.
Clip* obstacleMidBlow(Clip& from);

// Rocks, trees and the ice chunk: the clips that clear a way.
bool isObstacle(const Clip& c);

}  // namespace wm::goals
