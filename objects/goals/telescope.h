#pragma once
// The telescope: standing at it, the player taps its button and the camera glides over to the
// recipient inside a round telescope overlay; a tap anywhere ends the look and the camera glides
// back to the character. In the tutorial the look is a lesson: it moves the tips on, and its end
// opens the barrier on the path and sends the pigeons that sat on it ahead.
namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::goals {

// The camera target of a look sits this far above the recipient's feet; the end of a look puts
// it back this far above the character's.
inline constexpr double kLookAboveRecipient = 270;
inline constexpr double kLookBackAboveCharacter = 90;
// The tutorial's barrier leaves play this far down once a look has ended.
inline constexpr double kBarrierDrop = 4000;

// `kamera_baum_hittest_81` (map5), `_65` (tutorial), `_80` (map4); the overlay
// `fernrohr_animation_217` with its appear and disappear animations `fernrohr_animation_da_218`
// and `verschwindet_fernrohr_ani_219`; the telescope lock `fernrohr_sperre`.
void registerTelescopeClasses(ClassRegistry& reg);

// Whether `c` is a telescope (its zone, which offers the look).
bool isTelescope(const Clip& c);

}  // namespace wm::goals
