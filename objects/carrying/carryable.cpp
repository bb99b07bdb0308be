#include "objects/carrying/carryable.h"

#include "level/joystick.h"
#include "level/level_api.h"
#include "level/walls.h"
#include "objects/carrying/carrying_poses.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::carrying {

namespace {

using level::fieldIs;

// The carryable's timeline.
constexpr int kStart = 1;
// The timeline rests on 2 and 16. Playing on from 2 runs the pick-up through 3 to 15; playing on
// from 16 runs the put-down through 17 to 28, which jumps back to 2.
constexpr int kLying = 2;
constexpr int kPickUp = 3;
constexpr int kCarried = 16;
constexpr int kPutDown = 17;
constexpr int kInputBack = 18;
constexpr int kPutDownReported = 27;
constexpr int kPutDownEnd = 28;
constexpr int kRespawn = 29;
constexpr int kRespawnBack = 161;
constexpr int kStandby = 162;
constexpr int kFrames = 163;

constexpr double kCarryDistance = 70;   // the carried object's x in front of the character
constexpr double kCarryBelow = 10;      // ... and its y below it, so it is drawn in front
constexpr double kPutDownBeside = 30;
constexpr double kPutDownBelow = 4;
constexpr double kLyingY = -50;         // the picture's height above its ground shadow
constexpr double kLift = 30;            // how far the picture rises as it is taken
constexpr double kTweenSeconds = 0.2;

// The four carryables are one design; these are their differences.
const CarryDiff kCarryables[] = {
    // class              carried? lock   tip    caught  respawn places
    {"frucht_apfel_62", true, true, true, false, {{29, false, 20, -20}, {159, false, 50, 20}}},
    {"frucht_apfel_39", false, true, false, true, {{29, false, 20, -20}, {159, false, 50, 20}}},
    {"frucht_apfel_67", false, false, true, false, {{29, true, 0, 0}, {31, true, 0, 0}}},
    {"frucht_apfel_114", true, false, false, false, {{31, false, 50, 20}, {161, false, 50, 20}}},
};

// What each kind wrapper says its carryable is.
const KindDiff kKinds[] = {
    // class            kind         frame  takes input
    {"apfel_gelb_61", "apfelgelb", 1, false},
    {"apfel_gelb_113", "apfelgelb", 1, true},
    {"apfel_rot_38", "apfelrot", 2, true},
    {"holzstueck_72", "holz", 2, true},
};

// The character holds something, or a tap has just claimed something for the hands.
bool handsFull(const Clip& root) {
    const std::string& held = root.str("charatraegt");
    return (!held.empty() && held != "nichts") || fieldIs(&root, "charazustand", "tragen");
}

// A direction that is in neither this list nor the next counts as no side, and follow() then keeps
// the last side.
bool facesRight(const std::string& way) { return way == "rechts" || way == "obenrechts" || way == "untenrechts"; }
bool facesLeft(const std::string& way) { return way == "links" || way == "obenlinks" || way == "untenlinks"; }

}  // namespace

Clip* Carryable::root() const { return level::levelRoot(*const_cast<Carryable*>(this)); }

// The handler locks a reference to the clip on each tick instead of using `this` directly, so a
// tick that comes after the clip is gone does nothing.
void Carryable::addTick(const char* key, void (Carryable::*fn)()) {
    ClipRef self = ref();
    addTickHandler(key, [self, fn] {
        if (auto me = self.lock(); me && me->alive()) (static_cast<Carryable&>(*me).*fn)();
    });
}

// Starts from the property's present value, so a tween begun from any position has no jump at its
// start.
void Carryable::tweenTo(Clip& c, Prop p, double to) { c.tween(p, c.prop(p), to, kTweenSeconds, Ease::QuadOut); }

void Carryable::stopMoves() {
    if (Clip* w = wrapper()) w->stopTweens();
    if (Clip* p = picture()) p->stopTweens();
}

void Carryable::setup() {
    onFrame(kStart, [this] { start(); });
    onFrame(kLying, [this] { lie(); });
    onFrame(kPickUp, [this] { pickUp(); });
    onFrame(kCarried, [this] { carry(); });
    onFrame(kPutDown, [this] { putDown(); });
    if (diff_.putDownLock)
        onFrame(kInputBack, [this] {
            setInput(true);
            if (Clip* touch = touchArea()) touch->setInput(true);
        });
    if (diff_.reportsCarried) onFrame(kPutDownReported, [this] { set("objekt_wird_getragen", "nein"); });
    // Going back to the lying frame runs lie() again, which puts back the reach test and the leave
    // handler that pickUp() removed.
    onFrame(kPutDownEnd, [this] { gotoAndStop(kLying); });
    for (const RespawnPlace& place : diff_.places) {
        // Frames 29 and 161 already have their own actions below, and those call respawnPlace()
        // themselves. For `frucht_apfel_62` only 159 is registered here, as its place on 29 is
        // handled in respawnStart().
        if (place.frame == 0 || place.frame == kRespawn || place.frame == kRespawnBack) continue;
        onFrame(place.frame, [this, place] { respawnPlace(place); });
    }
    onFrame(kRespawn, [this] { respawnStart(); });
    onFrame(kRespawnBack, [this] { showAgain(); });
    onFrame(kStandby, [this] { retire(); });
    onFrame(kFrames, [this] { stop(); });
}

void Carryable::start() {
    // Hidden until plop() has made its first test on a tick.
    setVisible(false);
    addTick("standbyprufung_objekt", &Carryable::standbyCheck);
    addTick("plop_objekt", &Carryable::plop);
    // The wrapper above may already have said what this is (it acts before its child does).
    if (!has("getragenesobjekt")) set("getragenesobjekt", "nichts");
    // Taken on frame 1, before a pick-up can move the wrapper. Later rounds return to frame 2, not
    // 1, so the values stay those of the level start.
    if (Clip* w = wrapper()) {
        set("startpositionX", w->x());
        set("startpositionY", w->y());
    }
    if (diff_.reportsCarried) set("objekt_wird_getragen", "nein");
}

void Carryable::lie() {
    stop();
    if (diff_.reportsCarried) set("objekt_wird_getragen", "nein");
    set("objektzustand", "liegt");
    addTick("interaktionhittest", &Carryable::reachTest);
    if (Clip* p = picture()) p->setY(kLyingY);
    Clip* touch = touchArea();
    if (!touch) return;
    ClipRef self = ref();
    auto me = [self]() -> Carryable* {
        auto c = self.lock();
        return c && c->alive() ? static_cast<Carryable*>(c.get()) : nullptr;
    };
    touch->addPointerHandler(PointerType::Press, "objektdruck", [](PointerEvent& ev) { ev.consume(); });
    touch->addPointerHandler(PointerType::Release, "kleinesobjekt_tragen", [me](PointerEvent& ev) {
        ev.consume();
        if (Carryable* c = me()) c->release();
    });
    touch->addPointerHandler(PointerType::RollOut, "objektrollout", [](PointerEvent& ev) { ev.consume(); });
    touch->addPointerHandler(PointerType::PointerLeave, "objektweg_liegend", [me](PointerEvent& ev) {
        ev.consume();
        if (Carryable* c = me()) c->slideOff();
    });
    // The hand badge over the object is what the tips point at, so a tap on it takes the object
    // as a tap on the object does, whenever the object itself would answer.
    Clip* badge = child("interaktion");
    if (!badge) return;
    auto offered = [me]() -> Carryable* {
        Carryable* c = me();
        return c && c->badgeTakesTaps() ? c : nullptr;
    };
    badge->addPointerHandler(PointerType::Press, "objektdruck", [offered](PointerEvent& ev) {
        if (offered()) ev.consume();
    });
    badge->addPointerHandler(PointerType::Release, "kleinesobjekt_tragen", [offered](PointerEvent& ev) {
        if (Carryable* c = offered()) {
            ev.consume();
            c->release();
        }
    });
    badge->addPointerHandler(PointerType::RollOut, "objektrollout", [offered](PointerEvent& ev) {
        if (offered()) ev.consume();
    });
    badge->addPointerHandler(PointerType::PointerLeave, "objektweg_liegend", [offered](PointerEvent& ev) {
        if (Carryable* c = offered()) {
            ev.consume();
            c->slideOff();
        }
    });
}

bool Carryable::badgeTakesTaps() const {
    const Clip* badge = child("interaktion");
    const Clip* touch = touchArea();
    return currentFrame() == kLying && visible() && badge && badge->currentLabel() == "erscheint" && touch &&
           touch->visible() && touch->takesInput();
}

void Carryable::pickUp() {
    Clip* r = root();
    // Must go before the next tick: with `charazustand` on "tragen" the reach test would hide the
    // touch area, which the carried object needs for the put-down tap.
    removeTickHandler("interaktionhittest");
    set("objektzustand", "wirdgetragen");
    if (Clip* button = child("interaktion")) button->play();
    if (Clip* touch = touchArea()) touch->removePointerHandler(PointerType::PointerLeave, "objektweg_liegend");
    if (!r) return;
    const std::string kind = str("getragenesobjekt");
    r->set("objektaufnahmeanimation", "ja");
    r->set("charazustand", "tragen");
    // Replaces the "apfel" that release() wrote on the tap with the real kind, for example "holz".
    r->set("charatraegt", kind);
    stage().log().write("charakter trägt " + kind);
    Clip* chara = r->clipRef("chara");
    Clip* w = wrapper();
    Clip* p = picture();
    if (!chara || !w) return;
    // A character scaled to -1 faces right. At x 200 the wrapper then heads for 270, and otherwise
    // for 130. The target is fixed here; follow() uses the live position from frame 16 on.
    bool right = chara->scaleX() == -1;
    if (p) p->setScaleX(right ? -1 : 1);
    tweenTo(*w, Prop::X, chara->x() + (right ? kCarryDistance : -kCarryDistance));
    tweenTo(*w, Prop::Y, chara->y() + kCarryBelow);
    if (p) tweenTo(*p, Prop::Y, p->y() - kLift);
}

void Carryable::carry() {
    Clip* r = root();
    if (diff_.putDownLock) addTick("objekt_klick_prioritat", &Carryable::lockTest);
    if (diff_.reportsCarried) set("objekt_wird_getragen", "ja");
    // Rests here until release() plays on into the put-down.
    stop();
    set("abstandzuchara", kCarryDistance);
    stage().log().write(logNumber(num("startpositionX")));
    // From now on the character shows the object in its hands.
    if (Clip* p = picture()) p->setVisible(false);
    // CarryStand reads this flag on its first frame to choose between the bending pose and the
    // plain stand. Left on "ja", it would make the figure bend down again after a walk.
    if (r) r->set("objektaufnahmeanimation", "nein");
    addTick("objekttragen", &Carryable::follow);
    if (Clip* touch = touchArea()) {
        ClipRef self = ref();
        touch->addPointerHandler(PointerType::PointerLeave, "objektweg_getragen", [self](PointerEvent& ev) {
            ev.consume();
            if (auto me = self.lock(); me && me->alive()) static_cast<Carryable&>(*me).slideOff();
        });
    }
}

void Carryable::putDown() {
    Clip* r = root();
    // Only what the character holds can be put down: a lying object told to (a capture or a
    // broken rock thinks the pickaxe is in the hands) stays where it lies.
    if (str("objektzustand") != "wirdgetragen" || !r) {
        gotoAndStop(kLying);
        return;
    }
    if (diff_.tipAtPutDown && fieldIs(r, "tutorialchart", "11"))
        if (Clip* tip = r->child("tutorial")) tip->gotoAndStop(12);
    r->set("charazustand", "anland");
    r->set("charatraegt", "nichts");
    set("objektzustand", "wirdnichtgetragen");
    stage().log().write("charakter trägt nichts");
    if (Clip* p = picture()) p->setVisible(true);
    // A pick-up cut short would otherwise carry the object on to the hands after this.
    stopMoves();
    removeTickHandler("objekttragen");
    if (Clip* touch = touchArea()) touch->removePointerHandler(PointerType::PointerLeave, "objektweg_getragen");
    Clip* chara = r->clipRef("chara");
    Clip* w = wrapper();
    if (!chara || !w) return;
    w->setPosition(chara->x(), chara->y() + kPutDownBelow);
    r->set("charatraegt", "nichts");
    Clip* p = picture();
    if (p) tweenTo(*p, Prop::Y, p->y() + kLift);
    if (r->num("bewrichtung") == 1) {
        if (p) p->setScaleX(-1);
        w->setX(chara->x() + kPutDownBeside);
    } else {
        w->setX(chara->x() - kPutDownBeside);
    }
}

void Carryable::respawnStart() {
    Clip* r = root();
    // Left running, follow() would keep dragging the wrapper along and, while `charazustand` still
    // says "totfallen", send the timeline back to "restart" on each tick.
    removeTickHandler("objekttragen");
    if (Clip* touch = touchArea()) touch->removePointerHandler(PointerType::PointerLeave, "objektweg_getragen");
    // Picture and shadow stay hidden until showAgain(), so the moves of the wrapper in between are
    // not seen.
    if (Clip* shadow = child("schatten")) shadow->setVisible(false);
    if (Clip* p = picture()) p->setVisible(false);
    set("objektzustand", "wirdnichtgetragen");
    stage().log().write("charakter trägt nichts");
    // The hands are empty from the fall on: nothing else may think the object is still held
    // while it makes its way back.
    if (r) r->set("charatraegt", "nichts");
    for (const RespawnPlace& place : diff_.places)
        if (place.frame == kRespawn) respawnPlace(place);
}

// Moves the wrapper to the start position or to an offset from the level's `schatten`, which is
// not the carryable's own child of that name. With the shadow at (400, 300), the offset 20, -20
// gives (420, 280). The shadow is read on each call, so a second place on 159 overrides the first
// with the shadow's position at that time.
void Carryable::respawnPlace(const RespawnPlace& place) {
    Clip* r = root();
    Clip* w = wrapper();
    if (!r || !w) return;
    if (place.atStart) {
        w->setPosition(num("startpositionX"), num("startpositionY"));
        return;
    }
    if (Clip* shadow = r->clipRef("schatten")) w->setPosition(shadow->x() + place.dx, shadow->y() + place.dy);
}

void Carryable::showAgain() {
    Clip* r = root();
    if (Clip* p = picture()) p->setVisible(true);
    if (Clip* shadow = child("schatten")) shadow->setVisible(true);
    gotoAndStop(kLying);
    // Another object picked up meanwhile keeps its place in the hands.
    if (r && !fieldIs(r, "charazustand", "tragen")) r->set("charatraegt", "nichts");
    // Applies to a row that lists 161, such as `frucht_apfel_114`; the others were placed earlier
    // in the run.
    for (const RespawnPlace& place : diff_.places)
        if (place.frame == kRespawnBack) respawnPlace(place);
}

void Carryable::retire() {
    // What retires it (the mouth that ate it) moves it out of play; a pick-up or put-down still
    // running must not bring it back.
    stopMoves();
    for (const char* key : {"standbyprufung_objekt", "interaktionhittest", "objekttragen", "objekt_klick_prioritat"})
        removeTickHandler(key);
    if (Clip* touch = touchArea()) {
        touch->removePointerHandler(PointerType::Press, "objektdruck");
        touch->removePointerHandler(PointerType::Release, "kleinesobjekt_tragen");
        touch->removePointerHandler(PointerType::RollOut, "objektrollout");
        touch->removePointerHandler(PointerType::PointerLeave, "objektweg_liegend");
        touch->removePointerHandler(PointerType::PointerLeave, "objektweg_getragen");
    }
    if (Clip* badge = child("interaktion")) {
        badge->removePointerHandler(PointerType::Press, "objektdruck");
        badge->removePointerHandler(PointerType::Release, "kleinesobjekt_tragen");
        badge->removePointerHandler(PointerType::RollOut, "objektrollout");
        badge->removePointerHandler(PointerType::PointerLeave, "objektweg_liegend");
    }
    gotoAndStop("standbyfertig");
}

void Carryable::reachTest() {
    Clip* r = root();
    if (!r) return;
    Clip* button = child("interaktion");
    Clip* touch = touchArea();
    auto showButton = [button](bool shown) {
        if (button) button->gotoAndStop(shown ? "erscheint" : "verschwindet");
    };
    // With something already in the hands, a lying object offers neither button nor touch area.
    if (fieldIs(r, "charazustand", "tragen")) {
        showButton(false);
        if (touch) touch->setVisible(false);
        return;
    }
    Clip* hit = r->clipRef("charahit");
    Clip* w = wrapper();
    if (hit && w && Stage::overlaps(*hit, *w)) {
        showButton(true);
        // In reach the button shows even while the character walks, but the object can be tapped
        // only once it stands.
        if (touch) touch->setVisible(!fieldIs(r, "charalaufen", "ja"));
    } else if (fieldIs(r, "standby", "nein")) {
        showButton(false);
        if (touch) touch->setVisible(false);
    }
}

void Carryable::follow() {
    Clip* r = root();
    Clip* chara = r ? r->clipRef("chara") : nullptr;
    Clip* w = wrapper();
    if (!chara || !w) return;
    w->setY(chara->y() + kCarryBelow);
    if (Clip* touch = touchArea()) touch->setVisible(!fieldIs(r, "charalaufen", "ja"));
    // Checked before x is set, since the respawn run places the wrapper from here on. A capture
    // counts only for rows with `restartsWhenCaught`, here `frucht_apfel_39`.
    if (fieldIs(r, "charazustand", "totfallen") || (diff_.restartsWhenCaught && fieldIs(r, "charazustand", "erwischt"))) {
        gotoAndPlay("restart");
        return;
    }
    // With the character at x 300 and a distance of 70, the object goes to 370 on the right or 230
    // on the left. The picture is mirrored for the right, as in pickUp().
    const std::string& way = r->str("charablickrichtung");
    Clip* p = picture();
    if (facesRight(way)) {
        if (p) p->setScaleX(-1);
        w->setX(chara->x() + num("abstandzuchara"));
    } else if (facesLeft(way)) {
        if (p) p->setScaleX(1);
        w->setX(chara->x() - num("abstandzuchara"));
    }
}

// Runs on each tick, so input returns by itself as soon as `kann_objekt_ablegen` is no longer
// "nein".
void Carryable::lockTest() {
    Clip* r = root();
    bool locked = fieldIs(r, "kann_objekt_ablegen", "nein");
    setInput(!locked);
    if (Clip* touch = touchArea()) {
        touch->setInput(!locked);
        touch->setVisible(!locked);
    }
}

void Carryable::standbyCheck() {
    // Works from whatever frame the timeline is on, lying, carried or in between.
    if (fieldIs(root(), "standby", "ja")) gotoAndStop("standby");
}

void Carryable::plop() {
    Clip* r = root();
    Clip* w = wrapper();
    if (!r || !w) return;
    // The handler goes in standby, but this tick still sets the visibility one last time.
    if (fieldIs(r, "standby", "ja")) removeTickHandler("plop_objekt");
    setVisible(level::shadowInPlopBox(*r, w->x(), w->y(), 1));
}

void Carryable::release() {
    // Only a lying or a carried object answers: a tap during the runs would change what the
    // hands hold halfway through.
    int f = currentFrame();
    if (f != kLying && f != kCarried) return;
    Clip* r = root();
    // One thing in the hands: a second tap that comes before the first pick-up has begun (two
    // fingers, or taps queued behind a slow frame) finds them already taken.
    if (f == kLying && r && handsFull(*r)) return;
    play();
    if (!r) return;
    if (f == kLying) r->set("charatraegt", "apfel");
    if (fieldIs(r, "tutorialchart", "10"))
        if (Clip* tip = r->child("tutorial")) {
            // The tip about carrying names what is carried.
            tip->set("getragenesobjekt", str("getragenesobjekt"));
            tip->gotoAndStop(11);
        }
}

// Passes a finger that leaves the object on to the joystick, both lying and carried, except during
// a jump.
void Carryable::slideOff() {
    Clip* r = root();
    if (!r || fieldIs(r, "charaspringen", "ja")) return;
    level::slideOntoJoystick(*r);
}

void KindWrapper::setup() {
    onFrame(diff_.frame, [this] {
        stop();
        if (!diff_.takesInput) setInput(false);
        set("getragenesobjekt", diff_.kind);
        Clip* carryable = child("objekt");
        if (!carryable) return;
        // The label is looked up first, so a picture without one for this kind keeps its frame.
        if (Clip* picture = carryable->child("objekt"); picture && picture->labelFrame(diff_.kind))
            picture->gotoAndStop(diff_.kind);
        // Written without a check, so it also replaces a "nichts" that start() may have set when
        // the wrapper acts on a later frame than 1.
        carryable->set("getragenesobjekt", diff_.kind);
    });
}

void registerCarryableClasses(ClassRegistry& reg) {
    for (const CarryDiff& d : kCarryables) {
        // The factory captures its own copy of the row, and each carryable made from it copies
        // that again. A new frame action or label jump in Carryable should be matched by the needs
        // listed here.
        CarryDiff row = d;
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<Carryable>(row); },
                                       {Need::minFrames(kFrames), Need::label("ablegen"), Need::label("restart"),
                                        Need::label("standby"), Need::label("standbyfertig"), Need::child("objekt", kLying),
                                        Need::child("schatten", kLying), Need::child("interaktion", kLying),
                                        Need::child("objekttouch", kLying)}});
    }
    for (const KindDiff& d : kKinds) {
        KindDiff row = d;
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<KindWrapper>(row); },
                                       {Need::minFrames(row.frame), Need::child("objekt", row.frame)}});
    }
    // The poses belong with the carryables: carry() hides the lying picture, and the figure's held
    // object is shown in its place.
    registerPoseClasses(reg);
}

}  // namespace wm::carrying
