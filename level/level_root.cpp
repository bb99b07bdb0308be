#include "level/level_root.h"

#include <vector>

#include "level/character.h"
#include "level/joystick.h"
#include "level/jumping.h"
#include "level/level_api.h"
#include "objects/goals/control_lock.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

// The five level roots are one design; these are their differences.
const LevelDiff kLevels[] = {
    // class            sets kann_objekt_ablegen  hides joysticklook  hides home_btn
    {"level_tutorial", false, true, false},
    {"level_mountains1", false, false, false},
    {"level_map3", true, true, true},
    {"level_map4", true, true, false},
    {"level_map5", true, true, false},
};

}  // namespace

// ---- what every level object uses (level_api.h) ---------------------------------------------

bool isLevelRootClass(const std::string& className) {
    if (className.compare(0, 6, "level_") != 0) return false;
    for (const LevelDiff& d : kLevels)
        if (className == d.className) return true;
    return false;
}

Clip* levelRoot(Clip& c) {
    // Asked for every clip up the tree by every object on every tick: the class names are
    // compared as interned numbers, and a plain clip (no class) is passed over at once.
    static const std::vector<Name> roots = [] {
        std::vector<Name> v;
        for (const LevelDiff& d : kLevels) v.emplace_back(d.className);
        return v;
    }();
    for (Clip* p = &c; p; p = p->parent()) {
        const Name cls = p->classId();
        if (cls == Name()) continue;
        for (const Name& r : roots)
            if (cls == r) return p;
    }
    return nullptr;
}

Clip* levelWorld(Clip& c) {
    Clip* root = levelRoot(c);
    Clip* cam = root ? root->child("appcam") : nullptr;
    return cam ? cam->child("app") : nullptr;
}

void moveWorldChild(Clip& from, const std::string& name, double dy) {
    Clip* world = levelWorld(from);
    Clip* c = world ? world->child(name) : nullptr;
    if (c) c->setY(c->y() + dy);
    else from.stage().log().write(from.path() + ": no world child `" + name + "` to move");
}

bool fieldIs(const Clip* root, Name field, std::string_view word) {
    return root && root->has(field) && root->str(field) == word;
}

double fieldNum(const Clip* root, Name field, double fallback) {
    return root && root->has(field) ? root->num(field) : fallback;
}

// ---- the level root -------------------------------------------------------------------------

Clip* LevelRoot::world() const {
    Clip* cam = child("appcam");
    return cam ? cam->child("app") : nullptr;
}

Clip* LevelRoot::shell() const {
    Clip* box = parent();
    return box ? box->parent() : nullptr;
}

void LevelRoot::bindWorld(const char* field, const char* childName) {
    Clip* w = world();
    set(field, w ? w->child(childName) : nullptr);
}

void LevelRoot::setup() {
    onFrame(1, [this] { start(); });
    onFrame(2, [this] { standbyStep(); });
    onFrame(3, [this] {
        standbyStep();
        for (const char* n : {"chara", "schatten", "kameraziel"})
            if (Clip* c = clipRef(n)) c->setPosition(0, 0);
        set("charazustand", "anland");
        for (const char* n : {"schatten", "charastaub"})
            if (Clip* c = clipRef(n)) c->setVisible(true);
        removeTickHandler("laufensek");
        removeTickHandler("joystickrandtest");
        // The zone test kept the direction handlers; without it one would outlive the visit and
        // step the character once after the next start.
        removeDirectionHandlers(*this);
        removeTickHandler("wastraegtchara");
        if (Clip* cam = child("appcam")) cam->removePointerHandler(PointerType::Release, "joystickdrop");
    });
    onFrame(4, [this] { play(); });
    onFrame(5, [this] { stop(); });
}

void LevelRoot::start() {
    stop();
    set("standby", "nein");
    if (Clip* jump = child("steuerungoben")) jump->setVisible(true);
    if (SoundService* snd = stage().services().sound) snd->setAmbient(true);
    if (diff_.hidesHomeButton)
        if (Clip* s = shell())
            if (Clip* home = s->child("home_btn")) home->setVisible(false);
    set("brief", "nicht_ausgeliefert");
    if (diff_.hidesJoystickLook)
        if (Clip* look = child("joysticklook")) look->setVisible(false);
    // The game tracks one pointer only; the engine has no other kind of input.
    set("tutorialchart", "1");
    set("durchfernrohrkucken", "nein");
    set("hittests", "unsichtbar");
    set("respawnx", 0);
    set("respawny", 0);
    bindWorld("kameraziel", "kameraziel");
    set("plop_radius", 1000);
    set("charazustand", "anland");
    set("charaspringen", "nein");
    set("charablickrichtung", "rechts");
    set("sprunggeschwindigkeit", 5);
    set("sprunggeschwindigkeity", num("sprunggeschwindigkeit") * 0.7);
    set("laufspeed", 4.8);
    set("laufspeedy", num("laufspeed") * 0.7);
    bindWorld("chara", "chara");
    bindWorld("schatten", "schatten");
    bindWorld("abstopper", "abstopper");
    bindWorld("charastaub", "staub");
    bindWorld("charahit", "schatten");
    set("objektaufnahmeanimation", "nein");
    set("charatraegt", "nichts");
    set("charalaufen", "nein");
    set("zwischenrichtungsfaktor", 0.7);
    if (diff_.setsKannObjektAblegen) set("kann_objekt_ablegen", "ja");
    // The stopper box follows the shadow, for the walls' tests.
    addTickHandler("wastraegtchara", [this] {
        Clip* stopper = clipRef("abstopper");
        Clip* shadow = clipRef("schatten");
        if (stopper && shadow) stopper->setPosition(shadow->x(), shadow->y());
    });
    set("steuerbewegung", "nichts");
    set("charabewegung", "stehen");
    set("bewrichtung", 1);
    set("bewrichtungy", 1);
    set("xyrichtung", "horizontal");
    registerSpringen(*this);
    // The walk step, the joystick's press and releases, then the zone test: the tick order.
    registerJoystickHandlers(*this);
}

void LevelRoot::standbyStep() {
    set("standby", "ja");
    if (Clip* w = world()) w->play();
    if (Clip* chara = clipRef("chara")) chara->gotoAndStop("standby");
    if (Clip* w = world())
        if (Clip* recipient = w->child("empfanger"))
            for (const char* n : {"brief_blase", "brief_interaktion"})
                if (Clip* c = recipient->child(n)) c->gotoAndStop("standby");
}

void registerLevelClasses(ClassRegistry& reg) {
    for (const LevelDiff& d : kLevels) {
        LevelDiff row = d;
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<LevelRoot>(row); },
                                       {Need::minFrames(5), Need::child("appcam", 1)}});
    }
}

void registerWalkClasses(ClassRegistry& reg) {
    registerJoystickClasses(reg);
    registerJumpClasses(reg);
    registerCharacterClasses(reg);
    goals::registerLockClasses(reg);
}

}  // namespace wm::level
