#pragma once
// What every level object needs: finding the level root (whose fields are the level state all
// objects share), the world clip, and reading the root's word and number fields.
#include <string>
#include <string_view>

#include "runtime/clip.h"

namespace wm::level {

// Is this one of the level-root classes?
bool isLevelRootClass(const std::string& className);

// The level root that holds `c`: `c` itself or the nearest ancestor whose class is a level-root
// class. Null when `c` is not inside a level.
Clip* levelRoot(Clip& c);
inline Clip* levelRoot(Clip* c) { return c ? levelRoot(*c) : nullptr; }

// The world clip `app` (inside the camera clip `appcam`) of the level holding `c`.
Clip* levelWorld(Clip& c);

// Moves the world clip's child `name` by `dy` pixels (down when positive): what leaves play is
// moved far away, never deleted. A level without that child logs it and moves nothing.
void moveWorldChild(Clip& from, const std::string& name, double dy);

// Does the word field `field` of the level root hold `word`? False outside a level or when the
// field is not a word.
bool fieldIs(const Clip* root, Name field, std::string_view word);

// The number field of the level root, or `fallback` outside a level or when unset.
double fieldNum(const Clip* root, Name field, double fallback = 0);

}  // namespace wm::level
