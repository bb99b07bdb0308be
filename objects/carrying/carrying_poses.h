#pragma once
// How the character looks while it holds something: the carrying figure on the character's
// "tragen" frame (standing, walking, jumping, falling), its standing clip with the pick-up pose,
// the wind-up and the strike, and the object in the hands that follows each pose. The carrying
// jump and the carrying fall are forms of the plain jump and fall (level/jumping.cpp,
// level/falling.cpp).
namespace wm {
class ClassRegistry;
}

namespace wm::carrying {

// `charatragen_144`/`_68`/`_120`, `charatragenstehen_145`/`_69`, `objekt_allezustände_149`,
// `sprungaufzieh_ani_mit_objekt_147`, `zuschlagen_ani_148`, `sprung_animation_objekt_48`.
void registerPoseClasses(ClassRegistry& reg);

}  // namespace wm::carrying
