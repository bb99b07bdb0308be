#pragma once
// Handing over the letter and completing a level: the recipient with its letter bubble and its
// delivery zone, the delivery clip on the character's standing figure, and the level's success
// clip that opens the shell's success screen.
namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::goals {

// `briefkasten_interaktion_96`, `ausliefern_animation_133`/`_95`, `briefkasten_92`/`_142`,
// `brief_want_blase_93`/`_55`/`_143`, `success__189`, `new_ausliefern_198`.
void registerDeliveryClasses(ClassRegistry& reg);

// Whether `c` is a recipient's hand-over button (the button of a delivery zone).
bool isHandOverButton(const Clip& c);

// The delivery, watcher, capture and game-over classes together (the control lock, the zones'
// base and the intro flight register with the level's own classes).
void registerGoalClasses(ClassRegistry& reg);

}  // namespace wm::goals
