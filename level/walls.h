#pragma once
// Invisible clips that keep the character on the walkable ground: walls that push it back out
// with a short tween, small stoppers that cancel a walking step. Also the two patterns every
// test clip of the world shares: a loop with one check frame, or a tick handler until standby.
#include <initializer_list>
#include <string>

#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::level {

// A set of frames 1..31 as bits, so a class's row can list its frames one by one.
constexpr unsigned frameSet(std::initializer_list<int> frames) {
    unsigned bits = 0;
    for (int f : frames) bits |= 1u << f;
    return bits;
}
constexpr bool inFrameSet(unsigned set, int frame) { return frame > 0 && frame < 32 && (set >> frame) & 1u; }

// The plop rule: is the shadow strictly inside the square of half-size plop_radius x factor
// around (px, py)? Points on the edge are outside.
bool shadowInPlopBox(const Clip& root, double px, double py, double factor);

// Sends a proximity part to its full frame 1 or its cheap frame 2, by the plop rule (factor 1)
// around `ref`'s position.
void swapProximityPart(const Clip& root, const Clip& ref, Clip* part);

// While `hittests` is "unsichtbar", a test clip hides itself on its check frame.
void hideIfTestsInvisible(const Clip& root, Clip& self);

// A test clip that loops its timeline, tests on one check frame and stops on its standby
// frames once the level is left. The check frame itself never stops.
class LoopingTest : public Clip {
public:
    LoopingTest(int checkFrame, unsigned standbyStops) : checkFrame_(checkFrame), standbyStops_(standbyStops) {}
    void setup() override;

protected:
    // The check frame's work; runs only inside a level.
    virtual void check(Clip& root) = 0;

private:
    int checkFrame_;
    unsigned standbyStops_;
};

// A test clip that rests on frame 1 with a tick handler and drops it on frame 2. Once the level
// is left the handler sends the clip to frame 2; that tick's test still runs.
class TickingTest : public Clip {
public:
    explicit TickingTest(std::string handler) : handler_(std::move(handler)) {}
    void setup() override;

protected:
    virtual void test(Clip& root) = 0;

private:
    std::string handler_;
};

enum class Axis { X, Y };

// What one wall class does differently from the others.
struct WallDiff {
    const char* className;
    const char* proximityPart;
    int checkFrame;
    unsigned standbyStops;
    Axis axis;
    int direction;       // +1 pushes right or down, -1 left or up
    double jumpFactor;   // a jump push is sprunggeschwindigkeit x verdrangungs_faktor x this
};

class Wall : public LoopingTest {
public:
    explicit Wall(const WallDiff& diff) : LoopingTest(diff.checkFrame, diff.standbyStops), diff_(diff) {}

protected:
    void check(Clip& root) override;

private:
    void push(double distance, double seconds);
    WallDiff diff_;
};

// What one small stopper does differently from the others.
struct StopperDiff {
    const char* className;
    const char* handler;
    Axis axis;
    int direction;
    const char* speedField;   // the walking step it gives back
};

class SmallStopper : public TickingTest {
public:
    explicit SmallStopper(const StopperDiff& diff) : TickingTest(diff.handler), diff_(diff) {}

protected:
    void test(Clip& root) override;

private:
    StopperDiff diff_;
};

// Registers the walls, the small stoppers and the zones of falling.h.
void registerWallClasses(ClassRegistry& reg);

}  // namespace wm::level
