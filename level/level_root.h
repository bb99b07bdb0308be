#pragma once
// The level root: owns the level state that every object of a level reads and writes, and runs
// the level's life: start on frame 1, standby on frames 2 and 3, rest on frame 5.
#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::level {

// What one level root does differently from the others.
struct LevelDiff {
    const char* className;
    bool setsKannObjektAblegen;
    bool hidesJoystickLook;
    bool hidesHomeButton;   // hides the shell's in-level menu at the start
};

class LevelRoot : public Clip {
public:
    explicit LevelRoot(LevelDiff diff) : diff_(diff) {}
    void setup() override;

    // The world clip `app` inside the camera clip `appcam`.
    Clip* world() const;
    // The shell root: the parent of this root's container.
    Clip* shell() const;

private:
    void start();
    void standbyStep();
    void bindWorld(const char* field, const char* childName);

    LevelDiff diff_;
};

void registerLevelClasses(ClassRegistry& reg);
// The joystick, jumping, the character's poses and the control lock.
void registerWalkClasses(ClassRegistry& reg);

}  // namespace wm::level
