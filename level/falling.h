#pragma once
// Where the character lands and where it falls: land zones, death zones, respawn points and the
// fall that starts the game over. They act on the shadow wherever it is, walking or jumping.
#include "level/walls.h"

namespace wm {
class ClassRegistry;
}

namespace wm::level {

// Keeps the character "anland" on every tick the shadow lies on it.
class LandZone : public TickingTest {
public:
    LandZone() : TickingTest("chara_land") {}

protected:
    void test(Clip& root) override;
};

// Sets the character "totfallen" when the shadow lies on it on the check frame.
class DeathZone : public LoopingTest {
public:
    DeathZone();

protected:
    void check(Clip& root) override;
};

// What one respawn point class does differently from the other.
struct RespawnDiff {
    const char* className;
    double yOffset;   // added to the point's y for the recorded respawn position
};

// Records itself as the place the game over puts the character back.
class RespawnPoint : public LoopingTest {
public:
    explicit RespawnPoint(const RespawnDiff& diff);

protected:
    void check(Clip& root) override;

private:
    RespawnDiff diff_;
};

// What one fall clip class does differently from the other.
struct FallForm {
    const char* className;
    int gameOverFrame;   // the frame that starts the level's game over
};

// The fall, on the figure's "totfallen" frame: starts the level's game over.
class FallClip : public Clip {
public:
    explicit FallClip(FallForm form) : form_(form) {}
    void setup() override;

private:
    FallForm form_;
};

// Tests the shadow against every death zone of the world at once, as each would on its check
// frame: a landing is judged on the tick it touches down.
void fallIntoDeathZones(Clip& root);

// Called by registerWallClasses.
void registerFallingClasses(ClassRegistry& reg);

}  // namespace wm::level
