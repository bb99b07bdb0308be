#include "level/walls.h"

#include "level/falling.h"
#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

// The four walls are one design; these are their differences. Each checks on its own frame of
// a nine-frame loop, so they do not all test on the same tick.
const WallDiff kWalls[] = {
    // class           proximity part   check  frames with a standby stop           axis     push  jump factor
    {"linkswand_77",  "hitwandlinks",  8,     frameSet({1, 2, 3, 4, 5, 6, 7, 9}),  Axis::X, +1,   4},
    {"rechtswand_71", "hitwandrechts", 7,     frameSet({1, 2, 3, 4, 5, 6, 8, 9}),  Axis::X, -1,   4},
    {"obenwand_73",   "hitwandoben",   3,     frameSet({1, 4, 5, 7, 9}),           Axis::Y, +1,   2},
    {"untenwand_75",  "hitwandunten",  2,     frameSet({1, 3, 4, 5, 6, 7, 8, 9}),  Axis::Y, -1,   2},
};
constexpr int kWallFrames = 9;

// Each cancels one walking step toward it: the step it adds is the walking speed away from it.
const StopperDiff kStoppers[] = {
    // class                         tick handler         axis     step  speed
    {"abstopper_oben_40",           "linkswanddruber",   Axis::X, +1,   "laufspeed"},
    {"rechtshit_41",                "rechtswanddruber",  Axis::X, -1,   "laufspeed"},
    {"hittestuntendruber_43",       "untenwanddruber",   Axis::Y, -1,   "laufspeedy"},
    {"oben_hit_drüberspringen_42",  "obenwanddruber",    Axis::Y, +1,   "laufspeedy"},
};

constexpr double kPushFactor = 4;       // verdrangungs_faktor
constexpr double kPushSeconds = 0.4;    // zeit; a jump push lasts 1.5 times as long
constexpr double kJumpPushStretch = 1.5;

Prop propOf(Axis a) { return a == Axis::X ? Prop::X : Prop::Y; }

}  // namespace

bool shadowInPlopBox(const Clip& root, double px, double py, double factor) {
    const Clip* shadow = root.clipRef("schatten");
    if (!shadow) return false;
    double r = root.num("plop_radius") * factor;
    double sx = shadow->x(), sy = shadow->y();
    return !(sx <= px - r || sx >= px + r || sy >= py + r || sy <= py - r);
}

void swapProximityPart(const Clip& root, const Clip& ref, Clip* part) {
    if (part) part->gotoAndStop(shadowInPlopBox(root, ref.x(), ref.y(), 1) ? 1 : 2);
}

void hideIfTestsInvisible(const Clip& root, Clip& self) {
    if (fieldIs(&root, "hittests", "unsichtbar")) self.setVisible(false);
}

void LoopingTest::setup() {
    for (int f = 1; f <= totalFrames(); ++f) {
        if (f == checkFrame_) {
            onFrame(f, [this] {
                if (Clip* root = levelRoot(*this)) check(*root);
            });
        } else if (inFrameSet(standbyStops_, f)) {
            onFrame(f, [this] {
                if (fieldIs(levelRoot(*this), "standby", "ja")) stop();
            });
        }
    }
}

void TickingTest::setup() {
    onFrame(1, [this] {
        stop();
        addTickHandler(handler_, [this] {
            Clip* root = levelRoot(*this);
            if (!root) return;
            if (fieldIs(root, "standby", "ja")) gotoAndStop(2);
            test(*root);
        });
    });
    onFrame(2, [this] { removeTickHandler(handler_); });
}

void Wall::check(Clip& root) {
    set("chara", root.clipRef("chara"));
    set("schatten", root.clipRef("schatten"));
    set("verdrangungs_faktor", kPushFactor);
    set("zeit", kPushSeconds);
    hideIfTestsInvisible(root, *this);
    swapProximityPart(root, *this, child(diff_.proximityPart));

    if (!fieldIs(&root, "standby", "nein")) return;
    Clip* stopper = root.clipRef("abstopper");
    if (!stopper || !Stage::overlaps(*stopper, *this)) return;
    if (fieldIs(&root, "charaspringen", "ja"))
        push(root.num("sprunggeschwindigkeit") * num("verdrangungs_faktor") * diff_.jumpFactor,
             num("zeit") * kJumpPushStretch);
    else
        // The upper and lower walls push by the x speed too.
        push(root.num("laufspeed") * num("verdrangungs_faktor"), num("zeit"));
}

// A push eases the character and its shadow out along the wall's axis. A push that starts while
// an earlier one still runs starts from where that one has brought them; being the later tween,
// it writes last on every tick, so it takes over.
void Wall::push(double distance, double seconds) {
    Prop p = propOf(diff_.axis);
    double d = distance * diff_.direction;
    for (const char* field : {"chara", "schatten"})
        if (Clip* c = clipRef(field)) {
            double from = c->prop(p);
            c->tween(p, from, from + d, seconds, Ease::QuadOut);
        }
}

void SmallStopper::test(Clip& root) {
    Clip* shadow = root.clipRef("schatten");
    if (!shadow || !Stage::overlaps(*shadow, *this)) return;
    Prop p = propOf(diff_.axis);
    double step = root.num(diff_.speedField) * diff_.direction;
    for (const char* field : {"chara", "schatten"})
        if (Clip* c = root.clipRef(field)) c->setProp(p, c->prop(p) + step);
}

void registerWallClasses(ClassRegistry& reg) {
    for (const WallDiff& d : kWalls) {
        WallDiff row = d;
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<Wall>(row); },
                                       {Need::minFrames(kWallFrames), Need::child(d.proximityPart, d.checkFrame)}});
    }
    for (const StopperDiff& d : kStoppers) {
        StopperDiff row = d;
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<SmallStopper>(row); }, {Need::minFrames(2)}});
    }
    registerFallingClasses(reg);
}

}  // namespace wm::level
