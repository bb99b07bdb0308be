// Letter delivery: the zone at the recipient offers the hand-over, the delivery clip on the
// character advances the progress and marks the letter delivered, the recipient and its bubble
// notice it and the bubble opens the level's success clip, which opens the shell's success
// screen. No object calls another: each polls the level state or sends clips to frames.
#include "objects/goals/delivery.h"

#include <memory>
#include <string>

#include "level/level_api.h"
#include "level/walls.h"
#include "objects/goals/control_lock.h"
#include "objects/goals/shell_link.h"
#include "objects/goals/tips.h"
#include "objects/goals/watchers.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::goals {

namespace {

using level::fieldIs;
using level::levelRoot;

// The symbol a clip's timeline places under `name` (null if it places none).
const Symbol* placedSymbol(const Clip& c, const char* name) {
    const Placement* p = c.symbol() ? c.symbol()->placementNamed(name) : nullptr;
    return p ? p->symbol : nullptr;
}

// Content faults the needs cannot state are logged while the clip is set up, where the content
// checker reports them.
void complain(const Clip& c, const std::string& what) {
    c.stage().log().write((c.symbol() ? c.symbol()->name : c.name()) + ": " + what);
}

void needLabelOn(const Clip& c, const char* childName, const char* label) {
    const Symbol* s = placedSymbol(c, childName);
    if (s && !s->labelFrame(label)) complain(c, "child `" + std::string(childName) + "` needs the label `" + label + "`");
}

// The character's standing figure: `stand` inside `figur` inside `chara`.
Clip* standingFigure(const Clip& root) {
    Clip* chara = root.clipRef("chara");
    Clip* figur = chara ? chara->child("figur") : nullptr;
    return figur ? figur->child("stand") : nullptr;
}

// The letter is handed over with free hands: what the hands hold is put down where the
// character stands, and the plain figure, which holds the hand-over, shows at once. Without
// this a tap on the button while carrying (the button stays when something is picked up in
// the zone) would lock the controls for a hand-over the carrying figure cannot play.
void emptyHands(Clip& root) {
    if (fieldIs(&root, "charatraegt", "nichts") && !fieldIs(&root, "charazustand", "tragen")) return;
    if (Clip* world = level::levelWorld(root))
        for (const ClipPtr& wrapper : world->children())
            if (Clip* held = wrapper->child("objekt"); held && fieldIs(held, "objektzustand", "wirdgetragen"))
                held->gotoAndPlay("ablegen");
    root.set("charazustand", "anland");
    root.set("charatraegt", "nichts");
    if (Clip* chara = root.clipRef("chara")) chara->gotoAndStop("anland");
}

// ---- delivery zone -------------------------------------------------------------------------

// `briefkasten_interaktion_96`: shows the hand-over button while the shadow stands in it with
// free hands and the letter is still undelivered; carrying something leaves the button as it is.
class DeliveryZone : public InteractionZone {
public:
    DeliveryZone() : InteractionZone({"briefkasten_test", "briefkasten_druck", "ausliefern"}) {}

    void setup() override {
        InteractionZone::setup();
        // The level root parks the zone on "standby"; frame 2 is where the zone goes inert.
        if (int f = labelFrame("standby"); f && f != 2)
            complain(*this, "label `standby` is on frame " + std::to_string(f) + ", not on frame 2");
    }

protected:
    void test(Clip& root) override {
        if (shadowInside(root)) {
            if (fieldIs(&root, "charatraegt", "nichts")) showButton(!fieldIs(&root, "brief", "ausgeliefert"));
        } else {
            showButton(false);
        }
    }

    void onTap(Clip& root, PointerEvent& ev) override {
        ev.consume();
        lockControls(root);
        emptyHands(root);
        // The delivery clip lives on the figure's "ausliefern" frame and starts playing there.
        if (Clip* stand = standingFigure(root)) stand->gotoAndStop("ausliefern");
        else stage().log().write(path() + ": no standing figure chara/figur/stand to deliver with");
    }
};

// ---- delivery clip -------------------------------------------------------------------------

// What one delivery clip does differently from the other.
struct HandoverForm {
    const char* className;
    bool playsOutro;     // the last level's closing sequence starts with the hand-over
    bool showsLastTip;   // the tutorial moves its tips on to the last one
};

const HandoverForm kHandovers[] = {
    // class                      plays outro  tip 13
    {"ausliefern_animation_133", true, false},
    {"ausliefern_animation_95", false, true},
};

constexpr int kLevelUpFrame = 2, kDeliveredFrame = 44, kTailFrame = 278, kLastTip = 13;

class Handover : public Clip {
public:
    explicit Handover(const HandoverForm& form) : form_(form) {}

    void setup() override {
        if (int f = labelFrame("restart"); f >= kTailFrame)
            complain(*this, "label `restart` is on frame " + std::to_string(f) + ", not before frame 278");
        onFrame(kLevelUpFrame, [this] {
            Clip* root = levelRoot(*this);
            // The progress is saved here, at the very start of the hand-over.
            if (Clip* levelup = shellChild(*this, "levelup")) levelup->play();
            else stage().log().write(path() + ": no shell levelup to play");
            if (!root || !form_.playsOutro) return;
            if (Clip* outro = root->child("outro")) outro->play();
            // Last: whether this clip survives the figure's jump is the figure's layout.
            if (Clip* stand = standingFigure(*root)) stand->gotoAndStop("stand");
        });
        onFrame(kDeliveredFrame, [this] {
            Clip* root = levelRoot(*this);
            if (!root) return;
            if (form_.showsLastTip)
                if (Clip* tips = root->child("tutorial")) tips->gotoAndStop(kLastTip);
            root->set("brief", "ausgeliefert");
        });
        onFrame(kTailFrame, [this] { gotoAndPlay("restart"); });
    }

private:
    HandoverForm form_;
};

// ---- recipient -----------------------------------------------------------------------------

struct RecipientForm {
    const char* className;
    bool hasFigure;   // the recipient's own figure `chara`, resting on "plop" when far away
};

const RecipientForm kRecipients[] = {
    {"briefkasten_92", false},
    {"briefkasten_142", true},
};

// The recipient loops ten frames; on frame 10 it rests its bubble (and figure) while the
// character is far away, and once the letter is delivered it sends the bubble to its thanks.
class Recipient : public level::LoopingTest {
public:
    explicit Recipient(const RecipientForm& form)
        : LoopingTest(10, level::frameSet({1, 3, 5, 7, 9})), form_(form) {}

    void setup() override {
        LoopingTest::setup();
        if (form_.hasFigure) needLabelOn(*this, "chara", "plop");
    }

protected:
    void check(Clip& root) override {
        if (fieldIs(&root, "standby", "ja")) gotoAndStop(1);
        Clip* figure = form_.hasFigure ? child("chara") : nullptr;
        Clip* bubble = child("brief_blase");
        bool near = level::shadowInPlopBox(root, x(), y(), 1);
        if (!near) {
            // Through the telescope the recipient is seen from afar, so it keeps animating.
            bool watched = fieldIs(&root, "durchfernrohrkucken", "ja");
            for (Clip* c : {figure, bubble}) {
                if (!c) continue;
                if (watched) c->play();
                else c->gotoAndStop("plop");
            }
            return;
        }
        if (fieldIs(&root, "brief", "ausgeliefert")) {
            stop();   // for good: the thanks play once
            if (bubble) bubble->gotoAndPlay("ausgeliefert");
        }
        if (figure) figure->play();
        if (bubble) bubble->play();
    }

private:
    RecipientForm form_;
};

// ---- letter bubble -------------------------------------------------------------------------

struct BubbleForm {
    const char* className;
    int successFrame;   // plays the level success clip (0: this form has none)
};

const BubbleForm kBubbles[] = {
    {"brief_want_blase_93", 0},
    {"brief_want_blase_55", 122},
    {"brief_want_blase_143", 123},
};

constexpr int kAskingEnd = 121, kThanksEnd = 186;

// Asks (frames 1-121) until the letter is delivered, then thanks, opens the level's success
// clip on the way and rests on frame 186.
class LetterBubble : public Clip {
public:
    explicit LetterBubble(const BubbleForm& form) : form_(form) {}

    void setup() override {
        // The recipient's jump to "ausgeliefert" must still pass the success frame.
        int thanks = labelFrame("ausgeliefert");
        int last = form_.successFrame ? form_.successFrame : kThanksEnd;
        if (thanks && (thanks <= kAskingEnd || thanks > last))
            complain(*this, "label `ausgeliefert` is on frame " + std::to_string(thanks) + ", not in " +
                                std::to_string(kAskingEnd + 1) + ".." + std::to_string(last));
        onFrame(kAskingEnd, [this] {
            if (fieldIs(levelRoot(*this), "brief", "ausgeliefert")) play();
            else gotoAndPlay(1);
        });
        if (form_.successFrame)
            onFrame(form_.successFrame, [this] {
                Clip* root = levelRoot(*this);
                if (Clip* success = root ? root->child("success") : nullptr) success->play();
            });
        onFrame(kThanksEnd, [this] { stop(); });
    }

private:
    BubbleForm form_;
};

// ---- level success clip and the one-shot -----------------------------------------------------

// `success__189`: rests on frame 1; played, it opens the shell's success screen on frame 4 and
// plays on round to frame 1. The screen covers the pigeon, so it waits on frame 3 until every
// tip due has been read (a minute at the most, should the bubble never come).
class LevelSuccess : public Clip {
public:
    static constexpr int kWaits = 3, kOpens = 4, kLongestWait = 1800;

    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kWaits, [this] {
            Clip* root = level::levelRoot(*this);
            if (!root || tipsRead(*root)) return;
            stop();
            waited_ = 0;
            addTickHandler("tipps_abwarten", [this] {
                Clip* r = level::levelRoot(*this);
                if (r && !tipsRead(*r) && ++waited_ < kLongestWait) return;
                removeTickHandler("tipps_abwarten");
                gotoAndPlay(kOpens);
            });
        });
        onFrame(kOpens, [this] {
            if (Clip* screen = shellChild(*this, "success")) screen->play();
            else stage().log().write(path() + ": no shell success screen to play");
        });
    }

private:
    int waited_ = 0;
};

// `new_ausliefern_198`: at its frame 84 it parks the clip that holds it on frame 3.
class DeliveryOneShot : public Clip {
public:
    void setup() override {
        onFrame(84, [this] {
            if (Clip* holder = parent()) holder->gotoAndStop(3);
        });
    }
};

}  // namespace

bool isHandOverButton(const Clip& c) { return dynamic_cast<const DeliveryZone*>(c.parent()) != nullptr; }

void registerDeliveryClasses(ClassRegistry& reg) {
    std::vector<Need> zone = InteractionZone::needs();
    zone.push_back(Need::label("standby"));
    reg.add<DeliveryZone>("briefkasten_interaktion_96", zone);

    for (const HandoverForm& f : kHandovers)
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<Handover>(f); },
                                       {Need::minFrames(kTailFrame), Need::label("restart")}});

    for (const RecipientForm& f : kRecipients) {
        std::vector<Need> needs = {Need::minFrames(10), Need::child("brief_blase", 10),
                                   Need::child("brief_interaktion")};
        if (f.hasFigure) needs.push_back(Need::child("chara", 10));
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<Recipient>(f); }, needs});
    }

    for (const BubbleForm& f : kBubbles)
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<LetterBubble>(f); },
                                       {Need::minFrames(kThanksEnd), Need::label("plop"), Need::label("ausgeliefert"),
                                        Need::label("standby")}});

    reg.add<LevelSuccess>("success__189", {Need::minFrames(LevelSuccess::kOpens)});
    reg.add<DeliveryOneShot>("new_ausliefern_198", {Need::minFrames(84)});
}

void registerGoalClasses(ClassRegistry& reg) {
    registerDeliveryClasses(reg);
    registerWatcherClasses(reg);
}

}  // namespace wm::goals
