#pragma once
// The clips around the game's own story: the story and its skip, the title's front page, the
// particles and the stage guide, the credits and the fade that ends them.

namespace wm {
class ClassRegistry;
}

namespace wm::shell {

void registerStoryClasses(ClassRegistry& reg);

}  // namespace wm::shell
