#pragma once
// The virtual joystick and walking: four clips on the level root (the look the player presses,
// the invisible knob that follows the pointer, the zone clip with nine zones, the stand
// trigger) and the level root's handlers that pick a direction and step the character.
#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::level {

// One of the eight walking directions, as the zone test and the direction handlers see it.
struct Direction {
    const char* word;      // `steuerbewegung` and `charablickrichtung`, and the look's label
    const char* zone;      // the zone clip's child
    const char* handler;   // the direction handler's key on the level root
    double bewrichtung;
    double bewrichtungy;   // 0: left unchanged
    int facing;            // -1 left (scaleX 1), +1 right (scaleX -1), 0 mirror unchanged
    const char* axis;      // `xyrichtung`
};
extern const Direction kDirections[8];

// Registers the walk step `laufensek`, the press `joystickdrag` on the look, the release
// `joystickdrop` on the camera clip and on the look, and the zone test `joystickrandtest`, in
// that order (the level root's frame 1).
void registerJoystickHandlers(Clip& root);

// The press on the look: the knob follows the pointer. Nothing during a jump.
void joystickDrag(Clip& root);
// A finger that slid off a carried or lying object takes the knob along: it follows the
// pointer from where the finger is, and the look shows (its transparency as it was).
void slideOntoJoystick(Clip& root);
// The release steps: knob home, `steuerbewegung` "nichts", the look dimmed, the drag ended, the
// stand trigger played, the jump button "aktiv". Nothing during a jump.
void joystickDrop(Clip& root);
// Stops the joystick for a sequence that takes the character over (capture, game over, a
// creature's walk-off): knob home, `steuerbewegung` "nichts", drag ended, stand trigger played,
// look hidden.
void stopJoystick(Clip& root);
// Removes all eight direction handlers from the level root.
void removeDirectionHandlers(Clip& root);

// `joystick_187`, `joystick_all_182`, `joystick_look_186`, `steheninitiieren_188`.
void registerJoystickClasses(ClassRegistry& reg);

}  // namespace wm::level
