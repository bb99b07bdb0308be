#pragma once
// How level objects reach the shell: the level root sits in a container the shell root holds,
// so the shell root is the parent of the level root's parent.
#include "level/level_api.h"
#include "runtime/clip.h"

namespace wm::goals {

// The shell root above the level holding `from` (null outside a shell).
inline Clip* shellAbove(Clip& from) {
    Clip* root = level::levelRoot(from);
    Clip* box = root ? root->parent() : nullptr;
    return box ? box->parent() : nullptr;
}

// A child of that shell root by instance name (`levelup`, `success`, `home_btn`).
inline Clip* shellChild(Clip& from, const char* name) {
    Clip* shell = shellAbove(from);
    return shell ? shell->child(name) : nullptr;
}

}  // namespace wm::goals
