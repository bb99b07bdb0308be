#pragma once
// The control lock takes the on-screen controls (joystick look, jump button and its hide clip)
// away while a sequence plays; the interaction zone offers the player an action at a place in
// the world: a tap button that shows while the character's shadow stands in the zone.
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/registry.h"

namespace wm::goals {

// Sends the level's `controlverbot` to "an" (controls hidden) or "aus" (controls back) and
// stops it there. The lock keeps no count: the last sender wins. `from` is any clip of the level.
void lockControls(Clip& from);
void releaseControls(Clip& from);

// The control lock `controlverbot_226`: frame 1 "aus" gives the controls back, frame 2 "an"
// takes them away.
class ControlLock : public Clip {
public:
    void setup() override;
};

// One interaction zone: a two-frame clip with the tap button `interaktion` (labels "erscheint"
// and "verschwindet"). Frame 1 stops and registers the zone's tick test, a press handler that
// consumes every press on the zone (so it never reaches the world, the camera or the level
// root) and the tap handler on the button; frame 2 removes all three and leaves the zone inert.
// On every tick the zone first goes to frame 2 when `standby` is "ja", then runs its test once
// more. A zone class derives from this, names its three handlers and supplies the test and the
// tap action.
class InteractionZone : public Clip {
public:
    struct Keys {
        std::string tick;    // the zone's tick handler
        std::string press;   // the press consumer on the zone
        std::string tap;     // the tap handler on the button
    };
    explicit InteractionZone(Keys keys) : keys_(std::move(keys)) {}
    void setup() override;

    // What every zone symbol needs; a zone class adds its own needs to these.
    static std::vector<Need> needs();

    const Keys& keys() const { return keys_; }
    bool inert() const { return inert_; }

protected:
    // Extra work of frame 1, after the zone has stopped and before it registers.
    virtual void onStart(Clip& /*root*/) {}
    // Extra work of frame 2, after the zone has removed its three registrations.
    virtual void onFinish() {}
    // The zone's own test, each tick (after the standby rule).
    virtual void test(Clip& root) = 0;
    // The button was tapped.
    virtual void onTap(Clip& root, PointerEvent& ev) = 0;

    // The level root holding this zone (null outside a level).
    Clip* root() const;
    // The tap button `interaktion` (null once it has left the display).
    Clip* button() const;
    // The button goes to "erscheint" (shown) or "verschwindet" (gone); a button already in that
    // state is left alone.
    void showButton(bool shown);
    // Does the character's shadow `schatten` overlap the zone?
    bool shadowInside(const Clip& root) const;

private:
    void start();
    void finish();

    Keys keys_;
    ClipRef button_;   // the button the tap handler went on
    bool inert_ = false;
};

void registerLockClasses(ClassRegistry& reg);

}  // namespace wm::goals
