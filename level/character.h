#pragma once
// The character clip and its figure: every tick the character picks its pose from the level
// state (on land, carrying, fallen; standing, walking, jumping).
namespace wm {
class ClassRegistry;
}

namespace wm::level {

// `character_120`, `hauptcharacter_121`, `chara_stand_anland_122`, `chara_body_125`.
void registerCharacterClasses(ClassRegistry& reg);

}  // namespace wm::level
