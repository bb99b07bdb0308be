#pragma once
// The animals and animated things of the levels that are neither carried nor fed directly: the
// beaver's run and the tree it fells across the river, which shakes the screen and clears the
// gap; and the culling clips that keep bears, a post, the smoke and the fire's flames cheap while
// the character is far away.
namespace wm {
class ClassRegistry;
}

namespace wm::carrying {

// `bieber_play_83`, `bär_1_94`, the culling clips `baer1_plop_111`, `baer1_plop_105`,
// `pflock_ohne_seil_30`, `rauch_120`, `plop_animated_obj_97`, and `abschnitt_schleife`.
void registerCreatureClasses(ClassRegistry& reg);

}  // namespace wm::carrying
