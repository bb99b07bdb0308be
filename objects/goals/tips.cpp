// The tip clip shows one tip per frame. Each tip restarts the speech bubble, which hides the old
// text, swaps in the new one, shows it and sets the pointing hand going. The guide pigeon opens
// the first bubble at the end of its entrance. None of these clips takes the pointer: a tap on
// the bubble reaches the level below it, so a finger lifted over it still ends a walk.
#include "objects/goals/tips.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "level/level_api.h"
#include "objects/goals/shell_link.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/menus.h"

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

// The tutorial's tip 7 closes the bubble: the bubble rests on its swap with no text.
const char* const kQuietChart = "7";

constexpr int kHidesText = 1;      // the first tip waits for the pigeon with no text
constexpr int kHandAwayTip = 5;    // from here on the hand's `objekthit` is out of sight
constexpr double kHandAway = 1000;

// ---- giving way ---------------------------------------------------------------------------------

// What the player must see or tap in a level's world: a watcher and its sight, the recipient's
// figure and letter bubble (not its wide hand-over zone), a button, a wish bubble, a hint.
bool matters(const Clip& c) {
    static const Name kWatcher("enemy_98");
    if (c.classId() == kWatcher) return true;
    const std::string& n = c.name();
    if (n == "interaktion" || n == "wunsch" || n == "blase" || n == "brief_blase" ||
        n.find("sichtweite") != std::string::npos)
        return true;
    const Clip* p = c.parent();
    return p && p->name() == "empfanger" && (n == "figur" || n == "chara");
}

void collectMatters(const Clip& c, std::vector<Rect>& out, bool delivered) {
    if (!c.visible() || c.alpha() <= 0) return;
    // Once the letter is handed over the recipient has nothing more to show; the goodbye has.
    if (delivered && c.name() == "empfanger") return;
    if (matters(c)) {
        out.push_back(c.stageBounds());
        return;
    }
    for (const ClipPtr& child : c.children()) collectMatters(*child, out, delivered);
}

// The corner figures that give way, each group as one: the pigeon on its branch, and the bubble
// with its text, which first tries a place further left along the top before it fades.
struct CornerGroup {
    std::vector<const char*> parts;
    double aside;   // how far left it may move (0: it stays)
};
const CornerGroup kPigeonGroup{{"ast", "taube"}, 0};
const CornerGroup kBubbleGroup{{"blase", "txt_blase"}, -560};
constexpr double kWayMargin = 40;        // stage px around a group that must stay clear
constexpr double kFadeOut = 0.34, kFadeIn = 0.1;   // alpha per tick
constexpr int kClearTicks = 15;          // clear this long before it comes back

// `spruchblase_tut_1`, the level root's `tutorial`: thirteen frames, one per tip; each stops.
// A tip's frame moves the tutorial on at once (the chart, the hand); what the bubble shows keeps
// pace with the reader: a tip that comes while another is still being thought of or read waits
// its turn, and a tip that waited is thought of briefly.
class TipClip : public Clip {
public:
    void setup() override {
        setInput(false);
        const Placement* hand = symbol() ? symbol()->placementNamed("hand") : nullptr;
        if (hand && hand->symbol && !hand->symbol->placementNamed("objekthit"))
            complain(*this, "child `hand` needs a child `objekthit`");
        for (const TipRow& row : kTips) onFrame(row.tip, [this, row] { show(row); });
    }

    // For the bubble: what the tip it opens is about (a wording of its text may be named so).
    const std::string& presentsAbout() const {
        static const std::string none;
        return presenting_ ? presenting_->about : none;
    }
    // For the bubble: the tip it opens closes it with no text, or is thought of briefly.
    bool presentsQuiet() const { return presenting_ && presenting_->quiet; }
    bool thinksBriefly() const { return presenting_ && (presenting_->waited || presenting_->row.tip == kTipCount); }
    // The bubble showed or hid the text.
    void textChanged() { observe(); }

    bool read() const { return due_.empty() && bubbleFree(); }
    const std::vector<TipShown>& shown() const { return shown_; }

private:
    struct Due {
        TipRow row;
        bool quiet;    // the tutorial's chart stood at "7": the bubble closes without text
        bool waited;   // it came while another tip was still on its way or being read
        std::string about;   // what the hands took up when it came (`getragenesobjekt`)
    };

    void show(const TipRow& row) {
        stop();
        addTickHandler("tipp_lesen", [this] { pace(); });
        stage().addSettleHandler(*this, "platz_machen", [this] { giveWay(); });
        Clip* root = level::levelRoot(*this);
        // The chart first: the bubble's frame actions read it as soon as it jumps.
        if (row.setsChart && root) root->set("tutorialchart", std::to_string(row.tip));
        if (row.tip == kHandAwayTip)
            if (Clip* hand = child("hand"))
                if (Clip* hit = hand->child("objekthit")) hit->setY(hit->y() + kHandAway);
        Due d{row, fieldIs(root, "tutorialchart", kQuietChart), false, has("getragenesobjekt") ? str("getragenesobjekt") : ""};
        if (row.tip == kHidesText) {
            // The greeting starts the tips afresh.
            due_.clear();
            present(d);
        } else if (due_.empty() && bubbleFree()) {
            present(d);
        } else {
            d.waited = true;
            due_.push_back(d);
        }
    }

    void present(const Due& d) {
        presenting_ = d;
        readTicks_ = 0;
        set("blaseninfo", d.row.tip);
        if (Clip* bubble = child("blase")) {
            if (d.row.bubblePlays) bubble->gotoAndPlay(d.row.bubbleLabel);
            else bubble->gotoAndStop(d.row.bubbleLabel);
        }
        if (d.row.tip == kHidesText)
            if (Clip* text = child("txt_blase")) text->setVisible(false);
        observe();
    }

    // The bubble is done with the tip it opened: its text has been up long enough, or it
    // closed without one.
    bool bubbleFree() const {
        if (!presenting_) return true;
        if (readTicks_ >= kReadTicks) return true;
        const Clip* bubble = child("blase");
        return presenting_->quiet && bubble && !bubble->isPlaying() && !textUp();
    }

    bool textUp() const {
        const Clip* text = child("txt_blase");
        return text && text->visible();
    }

    // The tip whose text the player can read now: up in the bubble and not under the help
    // (0: none).
    int onScreen() {
        const Clip* text = child("txt_blase");
        if (!textUp() || !visible() || bubbleWay_.alpha < 1) return 0;
        Clip* help = shellChild(*this, "tutorial");
        if (help && shell::helpOpen(*help)) return 0;
        return text->currentFrame();
    }

    void observe() {
        const int up = onScreen();
        if (up == up_) return;
        const std::uint64_t now = stage().tickCount();
        if (up_ && !shown_.empty()) shown_.back().left = now;
        if (up) shown_.push_back({up, now, 0});
        // A text that had to give way is read anew when it comes back.
        if (up && presenting_ && up == presenting_->row.tip) readTicks_ = 0;
        up_ = up;
    }

    void pace() {
        observe();
        // Only the tip the bubble opened counts: the one before stays up a moment as it goes.
        if (up_ && presenting_ && up_ == presenting_->row.tip) ++readTicks_;
        if (!due_.empty() && bubbleFree()) {
            Due next = due_.front();
            due_.pop_front();
            present(next);
        }
    }

    struct Way {
        double alpha = 1;
        bool aside = false;
        int clear = 0;   // ticks its home place has been clear
    };

    Rect groupBounds(const CornerGroup& g) const {
        Rect r;
        for (const char* name : g.parts)
            if (const Clip* c = child(name); c && c->visible()) r = r.united(c->stageBounds());
        return r;
    }
    static bool blocked(Rect r, const std::vector<Rect>& matter, double margin) {
        r = {r.x - margin, r.y - margin, r.w + 2 * margin, r.h + 2 * margin};
        for (const Rect& m : matter)
            if (r.intersects(m)) return true;
        return false;
    }
    void shift(const CornerGroup& g, double dx) {
        for (const char* name : g.parts)
            if (Clip* c = child(name)) c->setX(c->x() + dx);
    }

    void giveWay(const CornerGroup& g, Way& way, const std::vector<Rect>& matter) {
        Rect here = groupBounds(g);
        if (here.empty()) return;
        Rect home = here;
        if (way.aside) home.x -= g.aside;
        Rect aside = home;
        aside.x += g.aside;
        way.clear = blocked(home, matter, kWayMargin) ? 0 : way.clear + 1;
        bool show = true;
        bool wantAside = way.aside;
        if (way.clear >= kClearTicks || (!way.aside && way.clear > 0)) {
            wantAside = false;
        } else if (g.aside != 0 && !blocked(aside, matter, kWayMargin)) {
            wantAside = true;
        } else if (way.clear < kClearTicks) {
            show = false;
        }
        if (wantAside != way.aside) {
            shift(g, wantAside ? g.aside : -g.aside);
            way.aside = wantAside;
        }
        // Something right under it now (it came up there): gone at once.
        if (!show && blocked(wantAside ? aside : home, matter, 0)) way.alpha = 0;
        way.alpha = show ? std::min(1.0, way.alpha + kFadeIn) : std::max(0.0, way.alpha - kFadeOut);
        for (const char* name : g.parts)
            if (Clip* c = child(name)) c->setAlpha(way.alpha);
    }

    void giveWay() {
        Clip* root = level::levelRoot(*this);
        Clip* world = root ? level::levelWorld(*root) : nullptr;
        if (!world) return;
        std::vector<Rect> matter;
        collectMatters(*world, matter, fieldIs(root, "brief", "ausgeliefert"));
        giveWay(kPigeonGroup, pigeonWay_, matter);
        giveWay(kBubbleGroup, bubbleWay_, matter);
        observe();
    }

    Way pigeonWay_, bubbleWay_;
    std::deque<Due> due_;
    std::optional<Due> presenting_;
    int readTicks_ = 0;
    int up_ = 0;
    std::vector<TipShown> shown_;
};

// ---- the bubble --------------------------------------------------------------------------------

constexpr int kHidesOldText = 3, kSwapsText = 93, kSwapsTextAgain = 96, kShowsText = 143, kOpen = 144;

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
            if (TipClip* tips = tipClip()) tips->textChanged();
        });
        // A tip that waited its turn leaves the thinking and the waiting dots out: once the old
        // bubble is gone the new one comes on the way to the swap, and once it is open its text.
        if (int think = labelFrame(kThinks); think > kHidesOldText && think < labelFrame("keineblase"))
            onFrame(think, [this] {
                if (TipClip* tips = tipClip(); tips && tips->thinksBriefly()) gotoAndPlay("keineblase");
            });
        if (int dots = labelFrame(kDots); dots > kSwapsTextAgain && dots < kShowsText)
            onFrame(dots, [this] {
                if (TipClip* tips = tipClip(); tips && tips->thinksBriefly()) gotoAndPlay(kShowsText);
            });
        onFrame(kSwapsText, [this] {
            swapText();
            TipClip* tips = tipClip();
            if (tips ? tips->presentsQuiet() : fieldIs(level::levelRoot(*this), "tutorialchart", kQuietChart)) stop();
        });
        onFrame(kSwapsTextAgain, [this] { swapText(); });
        onFrame(kShowsText, [this] {
            if (Clip* t = text()) t->setVisible(true);
            if (Clip* tips = parent())
                if (Clip* hand = tips->child("hand")) hand->play();
            if (TipClip* tips = tipClip()) tips->textChanged();
        });
        onFrame(kOpen, [this] { stop(); });
    }

private:
    static constexpr const char* kThinks = "denken", *kDots = "punkte";

    Clip* text() const { return parent() ? parent()->child("txt_blase") : nullptr; }
    TipClip* tipClip() const { return dynamic_cast<TipClip*>(parent()); }

    // A tip's text may come in several wordings, the text clip's children on its frame, each
    // named by what it is about (the kind of thing carried): the one the tip is about shows.
    void swapText() {
        Clip* tips = parent();
        Clip* t = text();
        if (!tips || !t || !tips->has("blaseninfo")) return;
        t->gotoAndStop(static_cast<int>(tips->num("blaseninfo")));
        TipClip* tc = tipClip();
        const std::string about = tc ? tc->presentsAbout() : "";
        // Nothing by that name: the first wording.
        const bool named = !about.empty() && t->child(about);
        bool first = true;
        for (const ClipPtr& wording : t->children()) {
            wording->setVisible(named ? wording->name() == about : first);
            first = false;
        }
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

const TipClip* tipClipOf(const Clip& levelRoot) { return dynamic_cast<const TipClip*>(levelRoot.child("tutorial")); }

}  // namespace

std::vector<TipShown> tipsShown(const Clip& levelRoot) {
    const TipClip* tips = tipClipOf(levelRoot);
    return tips ? tips->shown() : std::vector<TipShown>{};
}

bool tipsRead(const Clip& levelRoot) {
    const TipClip* tips = tipClipOf(levelRoot);
    return !tips || tips->read();
}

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
