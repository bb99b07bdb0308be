// The telescope: its zone in the world offers the look, the overlay on the level root frames the
// far view and hides the shell's menu while it shows, the telescope lock takes the tap that ends
// the look. The look moves nothing but the camera target; the world's camera step glides there.
#include "objects/goals/telescope.h"

#include <memory>
#include <string>

#include "level/level_api.h"
#include "objects/goals/control_lock.h"
#include "objects/goals/shell_link.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::goals {

namespace {

using level::fieldIs;

// What one telescope zone does differently from the others.
struct TelescopeForm {
    const char* className;
    bool lesson;   // the tutorial's: the look moves the tips, its end opens the barrier
};

const TelescopeForm kTelescopes[] = {
    // class                     tutorial lesson
    {"kamera_baum_hittest_81", false},   // map5
    {"kamera_baum_hittest_65", true},    // tutorial
    {"kamera_baum_hittest_80", false},   // map4
};

// Where the end of the tutorial's look sends the pigeons that sat on the barrier: two ahead
// towards the recipient, one out of the level.
struct PigeonPlace {
    const char* name;
    double x, y;
};
const PigeonPlace kPigeonsAfterLook[] = {{"taube1", 2700, 86}, {"taube2", 3287, 355}, {"taube3", 0, 5047}};

// The tips the tutorial's look moves: the look at tip 2 shows tip 3, its end at tip 3 tip 4.
constexpr int kLookTip = 3, kLookEndTip = 4;

constexpr int kOverlayAppears = 2, kOverlayDisappears = 3;
constexpr int kAppearHidesMenu = 5, kAppearDone = 60;
constexpr int kDisappearShowsMenu = 37, kDisappearDone = 61;

const char* const kOverlay = "fernrohr";
const char* const kLock = "fernrohr_controlverbot";
const char* const kEndLookKey = "fernrohr_ende";

void complain(const Clip& c, const std::string& what) {
    c.stage().log().write((c.symbol() ? c.symbol()->name : c.name()) + ": " + what);
}

// A child of the level root the telescope drives; a level without it says so in the log.
Clip* levelChild(Clip& root, const Clip& asker, const char* name) {
    Clip* c = root.child(name);
    if (!c) asker.stage().log().write(asker.path() + ": no level child `" + name + "`");
    return c;
}

void sendTip(Clip& root, int tip) {
    if (Clip* tips = root.child("tutorial")) tips->gotoAndStop(tip);
}

void showMenu(Clip& from, bool shown) {
    if (Clip* home = shellChild(from, "home_btn")) home->setVisible(shown);
}

// ---- telescope zone --------------------------------------------------------------------------

class TelescopeZone : public InteractionZone {
public:
    explicit TelescopeZone(const TelescopeForm& form)
        : InteractionZone({"fernrohr_hittest", "fernrohr_druck", "durch_fernrohr"}), form_(form) {}

    void onRemoved() override { disarmEndLook(); }

protected:
    void onStart(Clip& /*root*/) override {
        set("durch_fernrohr_kucken", "nein");
        barrierOpen_ = false;
    }

    void onFinish() override { disarmEndLook(); }

    void test(Clip& root) override {
        bool inside = shadowInside(root);
        showButton(inside);
        // Hidden, the zone still counts in the overlap test; its button hides with it.
        setVisible(inside);
        // An inert zone's last test (the level is being left) arms nothing.
        if (str("durch_fernrohr_kucken") == "ja" && !inert()) armEndLook(root);
    }

    void onTap(Clip& root, PointerEvent& ev) override {
        ev.consume();
        set("durch_fernrohr_kucken", "ja");
        Clip* world = level::levelWorld(*this);
        Clip* recipient = world ? world->child("empfanger") : nullptr;
        if (Clip* target = root.clipRef("kameraziel"); target && recipient)
            target->setPosition(recipient->x(), recipient->y() - kLookAboveRecipient);
        if (Clip* overlay = levelChild(root, *this, kOverlay)) {
            overlay->gotoAndStop("erscheint");
            overlay->setVisible(true);
        }
        if (Clip* lock = levelChild(root, *this, kLock)) lock->gotoAndStop("an");
        if (form_.lesson && fieldIs(&root, "tutorialchart", "2")) sendTip(root, kLookTip);
    }

private:
    // The tap on the telescope lock ends the look; it is put on the lock on the zone's first tick
    // of a look (putting it there again changes nothing).
    void armEndLook(Clip& root) {
        Clip* lock = root.child(kLock);
        if (!lock) return;
        lock_ = lock->ref();
        ClipRef self = ref();
        lock->addPointerHandler(PointerType::Tap, kEndLookKey, [self](PointerEvent& ev) {
            auto c = self.lock();
            auto* zone = c && c->alive() ? static_cast<TelescopeZone*>(c.get()) : nullptr;
            Clip* r = zone ? zone->root() : nullptr;
            if (r && !zone->inert()) zone->endLook(*r, ev);
        });
    }

    void disarmEndLook() {
        if (auto lock = lock_.lock()) lock->removePointerHandler(PointerType::Tap, kEndLookKey);
        lock_.reset();
    }

    void endLook(Clip& root, PointerEvent& ev) {
        // Taps while the overlay closes, after this look has ended, do nothing.
        if (str("durch_fernrohr_kucken") != "ja") return;
        set("durch_fernrohr_kucken", "nein");
        ev.consume();
        if (Clip* target = root.clipRef("kameraziel"))
            if (Clip* chara = root.clipRef("chara"))
                target->setPosition(chara->x(), chara->y() - kLookBackAboveCharacter);
        if (Clip* overlay = levelChild(root, *this, kOverlay)) overlay->gotoAndStop("verschwindet");
        if (!form_.lesson) return;
        if (fieldIs(&root, "tutorialchart", "3")) sendTip(root, kLookEndTip);
        // The barrier opens with the first look that ends, whichever tip shows: a player who
        // walked past the telescope and came back to it must not find the way closed for good.
        if (!barrierOpen_) openBarrier();
    }

    void openBarrier() {
        barrierOpen_ = true;
        level::moveWorldChild(*this, "tutorialsperre", kBarrierDrop);
        Clip* world = level::levelWorld(*this);
        for (const PigeonPlace& p : kPigeonsAfterLook) {
            Clip* pigeon = world ? world->child(p.name) : nullptr;
            if (pigeon) pigeon->setPosition(p.x, p.y);
            else stage().log().write(path() + ": no world child `" + p.name + "` to move");
        }
    }

    TelescopeForm form_;
    ClipRef lock_;
    bool barrierOpen_ = false;
};

// ---- overlay and its animations ----------------------------------------------------------------

// `fernrohr_animation_217`: rests hidden on frame 1; frame 2 holds the appear animation and
// starts the far view, frame 3 the disappear animation and ends it.
class TelescopeOverlay : public Clip {
public:
    void setup() override {
        for (auto [label, frame] : {std::pair{"erscheint", kOverlayAppears}, std::pair{"verschwindet", kOverlayDisappears}})
            if (int f = labelFrame(label); f && f != frame)
                complain(*this, "label `" + std::string(label) + "` is on frame " + std::to_string(f) + ", not on frame " +
                                    std::to_string(frame));
        onFrame(1, [this] {
            stop();
            setVisible(false);
        });
        onFrame(kOverlayAppears, [this] { setFarView("ja"); });
        onFrame(kOverlayDisappears, [this] { setFarView("nein"); });
    }

private:
    void setFarView(const char* word) {
        if (Clip* root = level::levelRoot(*this)) root->set("durchfernrohrkucken", word);
    }
};

// `fernrohr_animation_da_218`: the telescope's round frame closes in; the shell's menu goes.
class TelescopeAppear : public Clip {
public:
    void setup() override {
        onFrame(kAppearHidesMenu, [this] { showMenu(*this, false); });
        onFrame(kAppearDone, [this] { stop(); });
    }
};

// `verschwindet_fernrohr_ani_219`: the frame opens out again; the menu comes back, and at the end
// the telescope lock lets the taps through to the level again.
class TelescopeDisappear : public Clip {
public:
    void setup() override {
        onFrame(kDisappearShowsMenu, [this] { showMenu(*this, true); });
        onFrame(kDisappearDone, [this] {
            stop();
            Clip* root = level::levelRoot(*this);
            if (Clip* lock = root ? root->child(kLock) : nullptr) lock->gotoAndStop("aus");
        });
    }
};

// The telescope lock: "aus" lets every tap through, "an" lays a surface over the whole screen
// that takes them. It rests on whichever it is sent to.
class TelescopeLock : public Clip {
public:
    void setup() override {
        for (int f = 1; f <= totalFrames(); ++f) onFrame(f, [this] { stop(); });
    }
};

}  // namespace

bool isTelescope(const Clip& c) { return dynamic_cast<const TelescopeZone*>(&c) != nullptr; }

void registerTelescopeClasses(ClassRegistry& reg) {
    for (const TelescopeForm& f : kTelescopes)
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<TelescopeZone>(f); }, InteractionZone::needs()});
    reg.add<TelescopeOverlay>("fernrohr_animation_217",
                              {Need::minFrames(kOverlayDisappears), Need::label("erscheint"), Need::label("verschwindet"),
                               Need::child("erscheinen", kOverlayAppears), Need::child("verschwinden", kOverlayDisappears)});
    reg.add<TelescopeAppear>("fernrohr_animation_da_218", {Need::minFrames(kAppearDone)});
    reg.add<TelescopeDisappear>("verschwindet_fernrohr_ani_219", {Need::minFrames(kDisappearDone)});
    reg.add<TelescopeLock>("fernrohr_sperre",
                           {Need::minFrames(2), Need::label("aus"), Need::label("an"), Need::child("flaeche", 2)});
}

}  // namespace wm::goals
