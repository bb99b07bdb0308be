// The tip clip shows one tip per frame. Each tip restarts the speech bubble, which hides the old
// text, swaps in the new one, shows it and sets the pointing hand going. The guide pigeon opens
// the first bubble at the end of its entrance. None of these clips takes the pointer: a tap on
// the bubble reaches the level below it, so a finger lifted over it still ends a walk.
#include "objects/goals/tips.h"

#include <memory>
#include <string>

#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::goals {

namespace {

using level::fieldIs;

void complain(const Clip& c, const std::string& what) {
    c.stage().log().write((c.symbol() ? c.symbol()->name : c.name()) + ": " + what);
}

// ---- the tip clip ------------------------------------------------------------------------------

// What showing one tip does.
struct TipRow {
    int tip;
    const char* bubbleLabel;   // where the bubble animation goes
    bool bubblePlays;          // and whether it plays from there
    bool setsChart;            // `tutorialchart` becomes the tip's number
};

const TipRow kTips[kTipCount] = {
    // tip  bubble         plays  sets tutorialchart
    {1,    "keineblase",  false, false},
    {2,    "neueblase",   true,  true},
    {3,    "neueblase",   true,  true},
    {4,    "neueblase",   true,  true},
    {5,    "neueblase",   true,  false},   // tips 5 and 6 leave it at "4"
    {6,    "neueblase",   true,  false},
    {7,    "neueblase",   true,  true},
    {8,    "aufgehen",    true,  true},
    {9,    "neueblase",   true,  true},
    {10,   "neueblase",   true,  true},
    {11,   "neueblase",   true,  true},
    {12,   "neueblase",   true,  true},
    {13,   "neueblase",   true,  true},
};

constexpr int kHidesText = 1;      // the first tip waits for the pigeon with no text
constexpr int kHandAwayTip = 5;    // from here on the hand's `objekthit` is out of sight
constexpr double kHandAway = 1000;

// `spruchblase_tut_1`, the level root's `tutorial`: thirteen frames, one per tip; each stops.
class TipClip : public Clip {
public:
    void setup() override {
        setInput(false);
        const Placement* hand = symbol() ? symbol()->placementNamed("hand") : nullptr;
        if (hand && hand->symbol && !hand->symbol->placementNamed("objekthit"))
            complain(*this, "child `hand` needs a child `objekthit`");
        for (const TipRow& row : kTips) onFrame(row.tip, [this, row] { show(row); });
    }

private:
    void show(const TipRow& row) {
        stop();
        set("blaseninfo", row.tip);
        // The chart first: the bubble's frame actions read it as soon as it jumps.
        if (row.setsChart)
            if (Clip* root = level::levelRoot(*this)) root->set("tutorialchart", std::to_string(row.tip));
        if (Clip* bubble = child("blase")) {
            if (row.bubblePlays) bubble->gotoAndPlay(row.bubbleLabel);
            else bubble->gotoAndStop(row.bubbleLabel);
        }
        if (row.tip == kHidesText)
            if (Clip* text = child("txt_blase")) text->setVisible(false);
        if (row.tip == kHandAwayTip)
            if (Clip* hand = child("hand"))
                if (Clip* hit = hand->child("objekthit")) hit->setY(hit->y() + kHandAway);
    }
};

// ---- the bubble --------------------------------------------------------------------------------

constexpr int kHidesOldText = 3, kSwapsText = 93, kSwapsTextAgain = 96, kShowsText = 143, kOpen = 144;
// The tutorial's tip 7 closes the bubble: the bubble rests on its swap with no text.
const char* const kQuietChart = "7";

// `spruchblase_ani_2` (tutorial) and `spruchblase_ani_3` (map5): one design.
class TipBubble : public Clip {
public:
    void setup() override {
        setInput(false);
        // A new bubble has to hide the old text, and a reopened one pass the text swap.
        struct Bound {
            const char* label;
            int last;
        };
        for (const Bound& b : {Bound{"neueblase", kHidesOldText}, Bound{"keineblase", kSwapsText - 1},
                               Bound{"aufgehen", kSwapsTextAgain}})
            if (int f = labelFrame(b.label); f > b.last)
                complain(*this, "label `" + std::string(b.label) + "` is on frame " + std::to_string(f) +
                                    ", after frame " + std::to_string(b.last));
        onFrame(kHidesOldText, [this] {
            if (Clip* t = text()) t->setVisible(false);
        });
        onFrame(kSwapsText, [this] {
            swapText();
            if (fieldIs(level::levelRoot(*this), "tutorialchart", kQuietChart)) stop();
        });
        onFrame(kSwapsTextAgain, [this] { swapText(); });
        onFrame(kShowsText, [this] {
            if (Clip* t = text()) t->setVisible(true);
            if (Clip* tips = parent())
                if (Clip* hand = tips->child("hand")) hand->play();
        });
        onFrame(kOpen, [this] { stop(); });
    }

private:
    Clip* text() const { return parent() ? parent()->child("txt_blase") : nullptr; }

    void swapText() {
        Clip* tips = parent();
        Clip* t = text();
        if (tips && t && tips->has("blaseninfo")) t->gotoAndStop(static_cast<int>(tips->num("blaseninfo")));
    }
};

// ---- the guide pigeon and its figures ------------------------------------------------------------

// What one guide pigeon does differently from the other.
struct PigeonForm {
    const char* className;
    int restFrame;    // where it waits for the intro flight
    int opensFrame;   // where it stops again and opens the bubble
    bool figure;      // its sitting figure is the child `taube`
};

const PigeonForm kPigeons[] = {
    // class              rests  opens the bubble  figure
    {"tutorial_taube_6", 1,     2,                false},   // map5: it is simply there
    {"tutorial_taube_5", 2,     96,               true},    // the tutorial's flies in first
};

class GuidePigeon : public Clip {
public:
    explicit GuidePigeon(const PigeonForm& form) : form_(form) {}

    void setup() override {
        setInput(false);
        onFrame(form_.restFrame, [this] { stop(); });
        onFrame(form_.opensFrame, [this] {
            stop();
            if (Clip* tips = parent())
                if (Clip* bubble = tips->child("blase")) bubble->play();
        });
    }

private:
    PigeonForm form_;
};

// `taube_aniKopie_6`: holds the pigeon's figure `taube` and rests on its first frame.
class PigeonPose : public Clip {
public:
    void setup() override {
        setInput(false);
        onFrame(1, [this] { stop(); });
    }
};

// `BrieftaubeKopie_7`: the pigeon of four parts; its own timeline moves them.
class PigeonFigure : public Clip {
public:
    void setup() override { setInput(false); }
};

// ---- the pointing hands ------------------------------------------------------------------------

// `hand_tutorial_121` rests on frame 1 and, played, points once (frames 2 to its last) and comes
// back to rest; `erklärhand_laufenanimation_122` shows the walk again and again (2 to 217).
struct HandForm {
    const char* className;
    int loopEnd;   // the frame that goes back to frame 2 (0: it plays round to its rest)
};

const HandForm kHands[] = {
    {"hand_tutorial_121", 0},
    {"erklärhand_laufenanimation_122", 217},
};

class PointingHand : public Clip {
public:
    explicit PointingHand(const HandForm& form) : form_(form) {}

    void setup() override {
        setInput(false);
        onFrame(1, [this] { stop(); });
        if (form_.loopEnd) onFrame(form_.loopEnd, [this] { gotoAndPlay(2); });
    }

private:
    HandForm form_;
};

}  // namespace

void registerTipClasses(ClassRegistry& reg) {
    std::vector<Need> tipNeeds = {Need::minFrames(kTipCount), Need::child("hand", kHandAwayTip)};
    for (const char* c : {"blase", "txt_blase", "taube", "hand"}) tipNeeds.push_back(Need::child(c, 1));
    reg.add<TipClip>("spruchblase_tut_1", tipNeeds);

    for (const char* c : {"spruchblase_ani_2", "spruchblase_ani_3"})
        reg.add<TipBubble>(c, {Need::minFrames(kOpen), Need::label("keineblase"), Need::label("neueblase"),
                               Need::label("aufgehen")});

    for (const PigeonForm& f : kPigeons) {
        std::vector<Need> needs = {Need::minFrames(f.opensFrame)};
        if (f.figure) needs.push_back(Need::child("taube", f.opensFrame));
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<GuidePigeon>(f); }, needs});
    }
    reg.add<PigeonPose>("taube_aniKopie_6", {Need::child("taube", 1)});
    reg.add<PigeonFigure>("BrieftaubeKopie_7", {Need::child("flugel"), Need::child("flugel2"), Need::child("kopf"),
                                                Need::child("korper")});

    for (const HandForm& f : kHands) {
        std::vector<Need> needs = {Need::minFrames(f.loopEnd ? f.loopEnd : 2)};
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<PointingHand>(f); }, needs});
    }
}

}  // namespace wm::goals
