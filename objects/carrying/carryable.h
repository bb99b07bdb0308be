#pragma once
// Things the character can pick up, carry and put down: fruit, wood and the pickaxe. A kind
// wrapper in the world says what the thing is; its child `objekt`, the carryable, runs the
// object's life from lying through the pick-up, carrying and put-down to the respawn after a
// fall, and tells the level what the character holds (`charatraegt`).
#include <string>

#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::carrying {

// Where a carryable comes back after the character fell (or was caught) with it.
struct RespawnPlace {
    int frame;       // the frame of the respawn run that places the wrapper (0: none)
    bool atStart;    // back where it lay at the level start; otherwise beside the shadow
    double dx, dy;   // beside the shadow: the offset from it
};

// What one carryable class does differently from the others.
struct CarryDiff {
    const char* className;
    bool reportsCarried;      // keeps `objekt_wird_getragen` for the feeding objectives
    bool putDownLock;         // `objekt_klick_prioritat`: `kann_objekt_ablegen` "nein" blocks put-down taps
    bool tipAtPutDown;        // the tutorial's tip 11 moves on to tip 12 when it is put down
    bool restartsWhenCaught;  // a capture sends it home like a fall
    RespawnPlace places[2];   // on the respawn run, in frame order
};

// A carryable: the class of the clip `objekt` inside a kind wrapper.
class Carryable : public Clip {
public:
    explicit Carryable(const CarryDiff& diff) : diff_(diff) {}
    void setup() override;
    const CarryDiff& diff() const { return diff_; }

private:
    Clip* wrapper() const { return parent(); }
    Clip* picture() const { return child("objekt"); }
    Clip* touchArea() const { return child("objekttouch"); }
    Clip* root() const;

    void start();
    void lie();
    void pickUp();
    void carry();
    void putDown();
    void respawnStart();
    void respawnPlace(const RespawnPlace& place);
    void showAgain();
    void retire();

    void standbyCheck();   // `standbyprufung_objekt`
    void reachTest();      // `interaktionhittest`
    void follow();         // `objekttragen`
    void lockTest();       // `objekt_klick_prioritat`
    void plop();           // `plop_objekt`
    void release();        // `kleinesobjekt_tragen`
    void slideOff();       // a finger sliding off the object walks

    void addTick(const char* key, void (Carryable::*fn)());
    void tweenTo(Clip& c, Prop p, double to);
    // Ends the moves of the wrapper and the picture still running.
    void stopMoves();
    // The hand badge answers a tap while the object itself would: lying, in reach, the hands free.
    bool badgeTakesTaps() const;

    CarryDiff diff_;
};

// `apfel_gelb_61`, `apfel_gelb_113`, `apfel_rot_38`, `holzstueck_72`: a wrapper that tells its
// carryable which kind it is.
struct KindDiff {
    const char* className;
    const char* kind;
    int frame;        // the wrapper's frame that sets it (and stops there)
    bool takesInput;
};

class KindWrapper : public Clip {
public:
    explicit KindWrapper(const KindDiff& diff) : diff_(diff) {}
    void setup() override;

private:
    KindDiff diff_;
};

// The carryables, the kind wrappers and the carrying poses.
void registerCarryableClasses(ClassRegistry& reg);

}  // namespace wm::carrying
