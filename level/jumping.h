#pragma once
// Jumping: the held jump button charges `sprunggeschwindigkeit`, its release starts the jump,
// and the jump clip on the figure's "springen" frame carries the character for 48 ticks.
#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::level {

// Registers the level root's release handler `springen` on the jump button `steuerungoben`.
void registerSpringen(Clip& root);

// `Sprungfeder_btn_178` (the jump button), `federwirdgedrückt_180` (the charge, placed on the
// button's "press" frame so that each press starts it afresh and leaving "press" ends it),
// `hide_ani_feder_176` (the hide clip) and `springen_animation_136` (the jump clip).
void registerJumpClasses(ClassRegistry& reg);

}  // namespace wm::level
