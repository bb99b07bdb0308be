#include "level/joystick.h"

#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

// The zone test checks the zones in this order after the centre `nichts`; the last zone the
// knob overlaps wins.
const Direction kDirections[8] = {
    // word          zone               handler               bew  bewy facing axis
    {"links", "randlinks", "linkslaufen", -1, 0, -1, "horizontal"},
    {"rechts", "randrechts", "rechtslaufen", 1, 0, 1, "horizontal"},
    {"oben", "randoben", "obenlaufen", -1, 0, 0, "vertikal"},
    {"unten", "randunten", "untenlaufen", 1, 0, 0, "vertikal"},
    {"obenrechts", "randobenrechts", "obenrechtslaufen", 1, -1, 1, "beide"},
    {"obenlinks", "randobenlinks", "obenlinkslaufen", -1, -1, -1, "beide"},
    {"untenlinks", "randuntenlinks", "untenlinkslaufen", -1, 1, -1, "beide"},
    {"untenrechts", "randuntenrechts", "untenrechtslaufen", 1, 1, 1, "beide"},
};

namespace {

// One walk step along an axis: where the camera target goes (from the character's position
// before the step) and how far the character and its shadow move.
struct Stride {
    const char* axis;
    double cameraLead;   // camera target x ahead of the character, times `bewrichtung`
    double xPart;        // share of `laufspeed` along x, times `bewrichtung`
    double yMain;        // share of `laufspeedy` along y, times `bewrichtung`
    double ySecond;      // share of `laufspeedy` along y, times `bewrichtungy`
};
const Stride kStrides[] = {
    // axis          lead  x    y(bew) y(bewy)
    {"horizontal", 200, 1.0, 0, 0},
    {"vertikal", 0, 0.0, 1, 0},
    {"beide", 100, 0.7, 0, 1},
};

constexpr double kCameraAbove = 100;

const Direction* directionFor(const std::string& word) {
    for (const Direction& d : kDirections)
        if (word == d.word) return &d;
    return nullptr;
}

// The knob goes back to the zone clip's position, its rest position.
void knobHome(Clip& root) {
    Clip* knob = root.child("joystick");
    Clip* zones = root.child("joystickrand");
    if (knob && zones) knob->setPosition(zones->x(), zones->y());
}

void stopKnob(Clip& root) {
    if (Clip* knob = root.child("joystick")) knob->stopDrag();
}

// The stand trigger runs on from where it rests; its frame 2 sets `charabewegung` "stehen" after
// the next tick's handlers.
void playStandTrigger(Clip& root) {
    if (Clip* trigger = root.child("steheninitiieren")) trigger->play();
}

void walkStep(Clip& root) {
    if (!fieldIs(&root, "charabewegung", "laufen")) return;
    const std::string& axis = root.str("xyrichtung");
    const Stride* stride = nullptr;
    for (const Stride& s : kStrides)
        if (axis == s.axis) stride = &s;
    Clip* chara = root.clipRef("chara");
    if (!stride || !chara) return;
    double bew = root.num("bewrichtung");
    double bewy = root.num("bewrichtungy");
    if (Clip* target = root.clipRef("kameraziel"))
        target->setPosition(chara->x() + bew * stride->cameraLead, chara->y() - kCameraAbove);
    double dx = root.num("laufspeed") * stride->xPart * bew;
    double dy = root.num("laufspeedy") * (stride->yMain * bew + stride->ySecond * bewy);
    chara->setPosition(chara->x() + dx, chara->y() + dy);
    if (Clip* shadow = root.clipRef("schatten")) shadow->setPosition(shadow->x() + dx, shadow->y() + dy);
}

void walkDirection(Clip& root, const Direction& d) {
    root.set("bewrichtung", d.bewrichtung);
    if (d.bewrichtungy != 0) root.set("bewrichtungy", d.bewrichtungy);
    // The drawings face left: facing right mirrors them.
    if (d.facing != 0)
        if (Clip* chara = root.clipRef("chara")) chara->setScaleX(d.facing < 0 ? 1 : -1);
    root.set("xyrichtung", d.axis);
    root.set("charablickrichtung", d.word);
    root.set("charabewegung", "laufen");
}

void zoneTest(Clip& root) {
    Clip* knob = root.child("joystick");
    Clip* zones = root.child("joystickrand");
    // A finger lifted anywhere ends the drag once no jump runs: the release handlers hear only
    // the look and the camera clip, so a finger lifted on a button or beyond the picture would
    // leave the character walking with nobody at the stick.
    if (knob && root.stage().dragged() == knob && !root.stage().pointerIsDown() &&
        !fieldIs(&root, "charaspringen", "ja"))
        joystickDrop(root);
    if (knob && zones) {
        if (Clip* centre = zones->child("nichts"); centre && Stage::overlaps(*knob, *centre))
            root.set("steuerbewegung", "nichts");
        for (const Direction& d : kDirections)
            if (Clip* zone = zones->child(d.zone); zone && Stage::overlaps(*knob, *zone))
                root.set("steuerbewegung", d.word);
    }
    const Direction* current = directionFor(root.str("steuerbewegung"));
    for (const Direction& d : kDirections)
        if (&d != current) root.removeTickHandler(d.handler);
    // The direction handler runs right after the zone test, ahead of the other objects' handlers,
    // so the character's pose follows the same tick.
    if (current) {
        Clip* r = &root;
        root.addTickHandlerAfter("joystickrandtest", current->handler, [r, current] { walkDirection(*r, *current); });
    }
}

// `joystick_187`: the knob, never shown; its bounds are what the zones are tested against.
class JoystickKnob : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { setVisible(false); });
    }
};

// `joystick_all_182`: the nine zones; its position is the knob's rest position.
class JoystickZones : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            setInput(false);
            setVisible(false);
        });
    }
};

// `joystick_look_186`: shows the joystick pushed toward the knob's zone. Coming back to its
// frame 1 from a direction ends the drag as a release would.
class JoystickLook : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            // Coming back to frame 1 while the controls are locked (a capture or a game over
            // stops the joystick) must not bring the look back under the player's thumb.
            setVisible(!controlsLocked());
            addTickHandler("joysticklook", [this] { follow(); });
            Clip* root = levelRoot(*this);
            if (root && !fieldIs(root, "charaspringen", "ja")) joystickDrop(*root);
        });
        onLabel("standby", [this] { removeTickHandler("joysticklook"); });
    }

private:
    bool controlsLocked() {
        Clip* root = levelRoot(*this);
        Clip* lock = root ? root->child("controlverbot") : nullptr;
        return lock && lock->currentLabel() == "an";
    }

    void follow() {
        Clip* root = levelRoot(*this);
        if (!root) return;
        const std::string& zone = root->str("steuerbewegung");
        if (labelFrame(zone)) gotoAndStop(zone);
        if (fieldIs(root, "standby", "ja")) gotoAndStop("standby");
    }
};

// `steheninitiieren_188`: played by the release steps; its frame 2 stops the walk.
class StandTrigger : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            setVisible(false);
        });
        onFrame(2, [this] {
            if (Clip* root = levelRoot(*this)) root->set("charabewegung", "stehen");
        });
    }
};

}  // namespace

void removeDirectionHandlers(Clip& root) {
    for (const Direction& d : kDirections) root.removeTickHandler(d.handler);
}

void slideOntoJoystick(Clip& root) {
    if (Clip* knob = root.child("joystick")) {
        knob->startDrag(true);
        Point p = knob->parent() ? knob->parent()->stageToLocal(root.stage().pointer()) : root.stage().pointer();
        knob->setPosition(p.x, p.y);
    }
    if (Clip* look = root.child("joysticklook")) look->setVisible(true);
}

void joystickDrag(Clip& root) {
    if (fieldIs(&root, "charaspringen", "ja")) return;
    slideOntoJoystick(root);
    if (Clip* look = root.child("joysticklook")) look->setAlpha(1);
}

void joystickDrop(Clip& root) {
    if (fieldIs(&root, "charaspringen", "ja")) return;
    knobHome(root);
    root.set("steuerbewegung", "nichts");
    if (Clip* look = root.child("joysticklook")) look->setAlpha(0.5);
    stopKnob(root);
    playStandTrigger(root);
    if (Clip* button = root.child("steuerungoben")) button->gotoAndStop("aktiv");
}

void stopJoystick(Clip& root) {
    knobHome(root);
    root.set("steuerbewegung", "nichts");
    stopKnob(root);
    playStandTrigger(root);
    if (Clip* look = root.child("joysticklook")) look->setVisible(false);
}

void registerJoystickHandlers(Clip& root) {
    Clip* r = &root;
    root.addTickHandler("laufensek", [r] { walkStep(*r); });
    PointerFn drop = [r](PointerEvent&) { joystickDrop(*r); };
    if (Clip* look = root.child("joysticklook")) {
        look->addPointerHandler(PointerType::Press, "joystickdrag", [r](PointerEvent&) { joystickDrag(*r); });
        look->addPointerHandler(PointerType::Release, "joystickdrop", drop);
    }
    if (Clip* cam = root.child("appcam")) cam->addPointerHandler(PointerType::Release, "joystickdrop", drop);
    root.addTickHandler("joystickrandtest", [r] { zoneTest(*r); });
}

void registerJoystickClasses(ClassRegistry& reg) {
    reg.add<JoystickKnob>("joystick_187");
    std::vector<Need> zones{Need::child("nichts", 1)};
    for (const Direction& d : kDirections) zones.push_back(Need::child(d.zone, 1));
    reg.add<JoystickZones>("joystick_all_182", zones);
    std::vector<Need> look{Need::minFrames(10), Need::label("nichts"), Need::label("standby")};
    for (const Direction& d : kDirections) look.push_back(Need::label(d.word));
    reg.add<JoystickLook>("joystick_look_186", look);
    reg.add<StandTrigger>("steheninitiieren_188", {Need::minFrames(2)});
}

}  // namespace wm::level
