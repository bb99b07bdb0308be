#include "level/jumping.h"

#include "level/falling.h"
#include "level/joystick.h"
#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

// The charge: the longer the button is held, the faster the jump, until it fizzles to 0.
struct ChargeStep {
    int frame;      // the charge clip's frame, one tick per frame from the press
    double speed;   // `sprunggeschwindigkeit` from that frame on
};
const ChargeStep kCharge[] = {
    {1, 5}, {33, 6}, {51, 7}, {62, 8}, {71, 9}, {78, 10}, {140, 0},
};
constexpr int kChargeFrames = 218;   // the charge rests here

// One jump step by `charablickrichtung`: x moves by v, y by vy, both times f on a diagonal; the
// camera target is placed from the character's new position.
struct Leap {
    const char* direction;
    double x, y;        // signs of the step
    bool diagonal;
    double cameraLead;  // camera target x beside the character
};
const Leap kLeaps[] = {
    {"rechts", 1, 0, false, 200},
    {"links", -1, 0, false, -200},
    {"unten", 0, 1, false, -1},
    {"oben", 0, -1, false, -1},
    {"obenrechts", 1, -1, true, 200},
    {"untenrechts", 1, 1, true, 200},
    {"untenlinks", -1, 1, true, -200},
    {"obenlinks", -1, -1, true, -200},
};
constexpr double kCameraAbove = 100;

// The jump clip's frames: take-off, last step, touch-down.
constexpr int kTakeOff = 3;
constexpr int kLastStep = 51;
constexpr int kTouchDown = 52;

Clip* standingFigure(Clip& root) {
    Clip* chara = root.clipRef("chara");
    Clip* figure = chara ? chara->child("figur") : nullptr;
    return figure ? figure->child("stand") : nullptr;
}

// `Sprungfeder_btn_178`: pressed it charges, released it jumps (the level root's `springen`).
class JumpButton : public Clip {
public:
    void setup() override {
        // Registered when the button is made rather than on its frame 1: the joystick look and
        // the lock send the button to "aktiv" on their own frame 1, which may come first and
        // would supersede this clip's frame-1 action.
        addPointerHandler(PointerType::Press, "jumpbtngedruckt", [this](PointerEvent&) { gotoAndStop("press"); });
        PointerFn letGo = [this](PointerEvent&) { gotoAndStop("release"); };
        addPointerHandler(PointerType::Release, "jumpbtnloslassen", letGo);
        addPointerHandler(PointerType::PointerLeave, "jumpbtnloslassen", letGo);

        onFrame(1, [this] {
            stop();
            bubbleToEnd();
        });
        onLabel("press", [this] {
            if (Clip* bubble = child("federblase")) bubble->gotoAndPlay(1);
            Clip* root = levelRoot(*this);
            if (root && !fieldIs(root, "charaspringen", "ja"))
                if (Clip* stand = standingFigure(*root)) stand->gotoAndStop("sprungansatz");
        });
        onFrame(3, [this] { bubbleToEnd(); });
        // The bubble rests in the ready and walking looks too: the button usually reaches "aktiv"
        // before its own frame 1 has run, which would leave the bubble looping.
        onLabel("aktiv", [this] { bubbleToEnd(); });
        onLabel("laufen", [this] { bubbleToEnd(); });
        onLabel("release", [this] {
            bubbleToEnd();
            if (Clip* root = levelRoot(*this))
                if (Clip* hide = root->child("sprungbtn_weg")) hide->gotoAndPlay(1);
        });
    }

private:
    void bubbleToEnd() {
        if (Clip* bubble = child("federblase")) bubble->gotoAndStop("ende");
    }
};

// `federwirdgedrückt_180`: lives on the button's "press" frame, so it starts at frame 1 with each
// press and goes when the button leaves "press"; the speed reached stays.
class JumpCharge : public Clip {
public:
    void setup() override {
        for (const ChargeStep& step : kCharge) {
            double speed = step.speed;
            onFrame(step.frame, [this, speed] {
                if (Clip* root = levelRoot(*this)) root->set("sprunggeschwindigkeit", speed);
            });
        }
        onFrame(kChargeFrames, [this] { stop(); });
    }
};

// `hide_ani_feder_176`: the button's hide animation after a release.
class JumpButtonHide : public Clip {
public:
    void setup() override {
        setInput(false);
        onFrame(21, [this] { stop(); });
    }
};

// The plain jump and the jump with an object in the hands are one design.
struct JumpForm {
    const char* className;
    const char* stepHandler;   // the jump step's key on the level root
    bool setsSpringen;         // take-off sets `charaspringen` (the carrying jump finds it set)
};
const JumpForm kJumpForms[] = {
    // class                      step handler             sets charaspringen
    {"springen_animation_136", "springensek", true},
    {"springen_objekttragen_153", "springensek_mitobjekt", false},
};

// `springen_animation_136`: on the figure's "springen" frame, it carries the character and its
// shadow for the 48 ticks of frames 4 to 51.
class JumpClip : public Clip {
public:
    explicit JumpClip(const JumpForm& form) : form_(form) {}

    void setup() override {
        onFrame(kTakeOff, [this] { takeOff(); });
        onFrame(kLastStep, [this] { land(); });
        onFrame(kTouchDown, [this] {
            Clip* root = levelRoot(*this);
            if (!root) return;
            shadowDown(*root);
            root->set("charabewegung", "stehen");
            // Gaps test the shadow only every eight ticks: a jump started again right after
            // coming down in one would otherwise hop across it in two.
            fallIntoDeathZones(*root);
        });
    }

    // Leaving the display mid-jump (a fall, the level left) ends the jump as its last step would.
    // The shadow comes down too: cut off between the last step and the touch-down (the player
    // walks on as the jump ends), it would keep its jumping look, which has no area, and no
    // zone would ever see the character again.
    void onRemoved() override {
        if (!landed_) land();
        if (Clip* root = jumpRoot(); root && tookOff_) shadowDown(*root);
    }

private:
    void takeOff() {
        Clip* root = levelRoot(*this);
        if (!root) return;
        root_ = root->ref();
        landed_ = false;
        tookOff_ = true;
        if (form_.setsSpringen) root->set("charaspringen", "ja");
        if (Clip* shadow = root->clipRef("schatten")) shadow->gotoAndStop("springen");
        set("chara", root->clipRef("chara"));
        set("kameraziel", root->clipRef("kameraziel"));
        set("sprunggeschwindigkeit", root->num("sprunggeschwindigkeit"));
        set("sprunggeschwindigkeity", root->num("sprunggeschwindigkeity"));
        set("zwischenrichtungsfaktor", root->num("zwischenrichtungsfaktor"));
        ClipRef self = ref();
        root->addTickHandler(form_.stepHandler, [self] {
            if (auto me = self.lock(); me && me->alive()) static_cast<JumpClip&>(*me).step();
        });
    }

    void step() {
        Clip* root = jumpRoot();
        Clip* chara = clipRef("chara");
        if (!root || !chara) return;
        const std::string& dir = root->str("charablickrichtung");
        const Leap* leap = nullptr;
        for (const Leap& l : kLeaps)
            if (dir == l.direction) leap = &l;
        if (!leap) return;
        double f = leap->diagonal ? num("zwischenrichtungsfaktor") : 1;
        double dx = leap->x * num("sprunggeschwindigkeit") * f;
        double dy = leap->y * num("sprunggeschwindigkeity") * f;
        chara->setPosition(chara->x() + dx, chara->y() + dy);
        if (Clip* shadow = root->clipRef("schatten")) shadow->setPosition(shadow->x() + dx, shadow->y() + dy);
        if (Clip* target = clipRef("kameraziel"))
            target->setPosition(chara->x() + leap->cameraLead, chara->y() - kCameraAbove);
    }

    void land() {
        landed_ = true;
        Clip* root = jumpRoot();
        if (!root) return;
        root->set("charaspringen", "nein");
        root->removeTickHandler(form_.stepHandler);
    }

    void shadowDown(Clip& root) {
        if (Clip* shadow = root.clipRef("schatten")) shadow->gotoAndStop("stehen");   // no-op if down
    }

    // The level root the jump took off from (or, before take-off, the one holding the clip).
    Clip* jumpRoot() {
        if (auto r = root_.lock(); r && r->alive()) return r.get();
        return levelRoot(*this);
    }

    const JumpForm& form_;
    ClipRef root_;
    bool landed_ = false;
    bool tookOff_ = false;   // the shadow took its jumping look
};

}  // namespace

void registerSpringen(Clip& root) {
    Clip* button = root.child("steuerungoben");
    if (!button) return;
    Clip* r = &root;
    button->addPointerHandler(PointerType::Release, "springen", [r](PointerEvent&) {
        // Falling, the character cannot take off; a jump kept for later would start by itself
        // once the game over puts it back on its feet.
        if (fieldIs(r, "charazustand", "totfallen")) return;
        r->set("charaspringen", "ja");
        r->set("charabewegung", "springen");
        removeDirectionHandlers(*r);
    });
}

void registerJumpClasses(ClassRegistry& reg) {
    reg.add<JumpButton>("Sprungfeder_btn_178", {Need::label("press"), Need::label("release"), Need::label("aktiv"),
                                                Need::label("laufen"), Need::child("federblase")});
    reg.add<JumpCharge>("federwirdgedrückt_180", {Need::minFrames(kChargeFrames)});
    reg.add<JumpButtonHide>("hide_ani_feder_176", {Need::minFrames(21)});
    for (const JumpForm& form : kJumpForms) {
        const JumpForm* f = &form;
        reg.add(form.className, ClassInfo{[f] { return std::make_shared<JumpClip>(*f); }, {Need::minFrames(kTouchDown)}});
    }
}

}  // namespace wm::level
