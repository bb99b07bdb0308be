// Watchers and the two interruptions of play. A sensor beside each watcher tests the shadow
// against the watcher's sight zones every ten ticks and starts the capture; a fall starts the
// game over. Both sequences are one design on the level root: take the controls, ask for an
// advert, put the character back on its respawn point, wait for the continue button, give the
// controls back. The world keeps its state through them; only the character moves.
#include "objects/goals/watchers.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/joystick.h"
#include "level/level_api.h"
#include "level/walls.h"
#include "objects/goals/control_lock.h"
#include "objects/goals/shell_link.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/shell_api.h"

namespace wm::goals {

namespace {

using level::fieldIs;
using level::levelRoot;

// Moving the continue button this far keeps it out of view; it is never hidden another way.
constexpr double kButtonShift = 5000;
// Field of `btn_weiter`: how many sequences wait for a tap on it.
constexpr const char* kShownFor = "gezeigt_fuer";

void complain(const Clip& c, const std::string& what) {
    c.stage().log().write((c.symbol() ? c.symbol()->name : c.name()) + ": " + what);
}

// The shadow and the dust under the character, hidden while a sequence has the character.
void showMarks(const Clip& root, bool shown) {
    for (const char* field : {"schatten", "charastaub"})
        if (Clip* c = root.clipRef(field)) c->setVisible(shown);
}

void showMenu(Clip& from, bool shown) {
    Clip* menu = shellChild(from, "home_btn");
    if (!menu) return;
    // An in-level menu left open goes away closed, so it comes back closed after the wait.
    if (!shown && menu->currentFrame() != 1) menu->gotoAndStop(1);
    menu->setVisible(shown);
}

// ---- watcher -------------------------------------------------------------------------------

constexpr int kLooksRight = 301;

// `enemy_98`: looks left from frame 1, right from frame 301, round and round; a capture freezes
// it with its figure on "erwischt".
class Watcher : public Clip {
public:
    void setup() override {
        const Placement* figure = symbol() ? symbol()->placementNamed("chara") : nullptr;
        if (figure && figure->symbol && !figure->symbol->labelFrame("erwischt"))
            complain(*this, "child `chara` needs the label `erwischt`");
        onFrame(1, [this] { look("links"); });
        onFrame(kLooksRight, [this] { look("rechts"); });
    }

private:
    void look(const char* way) {
        set("kucktnach", way);
        if (fieldIs(levelRoot(*this), "standby", "ja")) stop();
    }
};

// ---- sensors -------------------------------------------------------------------------------

struct SensorForm {
    const char* className;
    const char* watcher;
    std::vector<const char*> zones;   // tested in this order
};

const SensorForm kSensors[] = {
    {"erkennungs_sensor_112", "enemy", {"sichtweite", "sichtweite2", "sichtweite3"}},
    {"detektor2_113", "enemy2", {"_sichtweite", "_sichtweite2", "_sichtweite3", "_sichtweite4"}},
};

// Tests on frame 10 of its ten-frame loop. Only the shadow's place and the watcher's gaze count:
// no state of the character spares it, and the hidden shadow of a running sequence is tested too.
class Sensor : public level::LoopingTest {
public:
    explicit Sensor(const SensorForm& form)
        : LoopingTest(10, level::frameSet({1, 2, 3, 4, 5, 6, 7, 8, 9})), form_(form) {}

protected:
    void check(Clip& root) override {
        if (fieldIs(&root, "standby", "ja")) {
            stop();
            return;
        }
        Clip* world = level::levelWorld(*this);
        Clip* watcher = world ? world->child(form_.watcher) : nullptr;
        Clip* shadow = root.clipRef("schatten");
        if (!watcher || !shadow) return;
        bool looksLeft = watcher->str("kucktnach") == "links";
        if (looksLeft ? shadow->x() > watcher->x() : shadow->x() < watcher->x()) return;
        for (const char* name : form_.zones) {
            Clip* zone = world->child(name);
            if (zone && Stage::overlaps(*shadow, *zone)) caught(root, *watcher);
        }
    }

private:
    static void caught(Clip& root, Clip& watcher) {
        if (Clip* seq = root.child("erwischt")) seq->play();
        if (Clip* figure = watcher.child("chara")) figure->gotoAndStop("erwischt");
        watcher.stop();
        if (Clip* target = root.clipRef("kameraziel")) target->setPosition(watcher.x(), watcher.y() - 50);
    }

    SensorForm form_;
};

// `wolf_baellen_108`: barks by playing its inner head.
class Barking : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            Clip* outer = child("kopf");
            if (Clip* head = outer ? outer->child("kopf") : nullptr) head->play();
        });
    }
};

// ---- capture and game over -----------------------------------------------------------------

enum class Continue {
    Weiter,     // the level root's `btn_weiter`, moved into view and tapped
    OwnPress,   // the sequence's own child `btn`, pressed
    OwnTap,     // the sequence's own child `btn`, tapped
};

struct SequenceForm {
    const char* className;
    int catchFrame;        // `charazustand` becomes "erwischt" (0: none)
    int hideFrame;         // shadow and dust hidden again
    int menuOffFrame;      // the shell's in-level menu hidden
    int waitFrame;         // advert, character back on the respawn point, wait for the button
    int untapFrame;        // the continue tap leaves `btn_weiter` (0: the own button keeps it)
    int wakeFrame;         // the watchers look around again (0: none)
    int menuOnFrame;       // the in-level menu shown
    int releaseFrame;      // controls back
    bool restsAtRelease;   // goes to frame 1 there; otherwise plays on round to frame 1
    Continue button;
};

const SequenceForm kSequences[] = {
    // class                   catch hide menu- wait untap wake menu+ release rests  button
    {"erwischt_227",             64, 146, 149, 174, 175, 178, 209, 212, true, Continue::Weiter},
    {"gameover_animation_220",    0,  98, 101, 126, 127,   0, 161, 164, false, Continue::Weiter},
    {"gameover_animation_159",    0,  98, 101, 126,   0,   0, 161, 164, false, Continue::OwnPress},
    {"gameover_animation_179",    0,  98, 101, 126,   0,   0, 161, 164, false, Continue::OwnTap},
};

constexpr int kTakeOverFrame = 2;

class Sequence : public Clip {
public:
    explicit Sequence(const SequenceForm& form) : form_(form) {}

    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kTakeOverFrame, [this] { inLevel(&Sequence::takeOver); });
        if (form_.catchFrame) onFrame(form_.catchFrame, [this] { inLevel(&Sequence::markCaught); });
        onFrame(form_.hideFrame, [this] { inLevel([](Sequence&, Clip& root) { showMarks(root, false); }); });
        onFrame(form_.menuOffFrame, [this] { showMenu(*this, false); });
        onFrame(form_.waitFrame, [this] { inLevel(&Sequence::waitForContinue); });
        if (form_.untapFrame) onFrame(form_.untapFrame, [this] { dropContinue(); });
        if (form_.wakeFrame) onFrame(form_.wakeFrame, [this] { wakeWatchers(); });
        onFrame(form_.menuOnFrame, [this] { showMenu(*this, true); });
        onFrame(form_.releaseFrame, [this] {
            if (form_.restsAtRelease) gotoAndStop(1);
            releaseControls(*this);
        });
    }

    void onRemoved() override { dropContinue(); }

private:
    template <class Fn>
    void inLevel(Fn fn) {
        if (Clip* root = levelRoot(*this)) std::invoke(fn, *this, *root);
    }

    std::string continueKey() const { return "weiter_" + name(); }

    // The controls go; the character stops where it is.
    void takeOver(Clip& root) {
        showMarks(root, false);
        lockControls(root);
        level::stopJoystick(root);
    }

    void markCaught(Clip& root) {
        // A caught character puts the pickaxe down where it stands; fruit runs home by itself.
        if (fieldIs(&root, "charatraegt", "apfelgelb")) {
            Clip* world = level::levelWorld(root);
            Clip* pickaxe = world ? world->child("hacke") : nullptr;
            if (Clip* object = pickaxe ? pickaxe->child("objekt") : nullptr) object->gotoAndPlay("ablegen");
            if (Clip* chara = root.clipRef("chara")) chara->gotoAndStop(1);
        }
        root.set("charazustand", "erwischt");
    }

    void waitForContinue(Clip& root) {
        // The advert is asked for whether or not one ever shows; the tap alone goes on.
        if (Clip* shell = shellAbove(root)) shell::neueAnzeige(*shell);
        else stage().log().write(path() + ": no shell to ask for an advert");
        stop();
        armContinue(root);
        double rx = root.num("respawnx"), ry = root.num("respawny");
        for (const char* field : {"chara", "schatten"})
            if (Clip* c = root.clipRef(field)) c->setPosition(rx, ry);
        if (Clip* target = root.clipRef("kameraziel")) target->setPosition(rx, ry - 90);
        root.set("charazustand", "anland");
        showMarks(root, true);
    }

    void armContinue(Clip& root) {
        ClipRef self = ref();
        if (form_.button == Continue::Weiter) {
            Clip* button = root.child("btn_weiter");
            if (!button) return;
            // A capture and a game over can wait at once (caught while falling into a gap): the
            // button counts the sequences it is shown for, so it moves into view once and leaves
            // with the last of them instead of ending 10000 px away, out of every finger's reach.
            showWeiter(*button, +1);
            weiter_ = button->ref();
            ClipRef held = weiter_;
            button->addPointerHandler(PointerType::Tap, continueKey(), [self, held](PointerEvent& ev) {
                auto seq = self.lock();
                if (!seq || !seq->alive()) return;
                ev.consume();
                seq->play();
                if (auto b = held.lock()) showWeiter(*b, -1);
            });
            return;
        }
        Clip* own = child("btn");
        if (!own) return;
        PointerType how = form_.button == Continue::OwnPress ? PointerType::Press : PointerType::Tap;
        own->addPointerHandler(how, continueKey(), [self](PointerEvent& ev) {
            auto seq = self.lock();
            if (!seq || !seq->alive()) return;
            ev.consume();
            seq->play();
        });
    }

    static void showWeiter(Clip& button, int change) {
        const double before = button.num(kShownFor);
        const double after = std::max(0.0, before + change);
        button.set(kShownFor, after);
        if (before == 0 && after > 0) button.setY(button.y() - kButtonShift);
        if (before > 0 && after == 0) button.setY(button.y() + kButtonShift);
    }

    void dropContinue() {
        if (auto b = weiter_.lock()) b->removePointerHandler(PointerType::Tap, continueKey());
        weiter_.reset();
    }

    void wakeWatchers() {
        Clip* world = level::levelWorld(*this);
        if (!world) return;
        for (const char* name : {"enemy", "enemy2"}) {
            Clip* watcher = world->child(name);
            if (!watcher) continue;
            watcher->play();
            if (Clip* figure = watcher->child("chara")) figure->gotoAndStop(1);
        }
    }

    SequenceForm form_;
    ClipRef weiter_;   // the level's continue button while this sequence's tap is on it
};

// ---- the continue button's look ------------------------------------------------------------

// `initiate_btn_228`: takes map5's continue button out of view once, at the level's start.
class ButtonHider : public Clip {
public:
    void setup() override {
        onFrame(23, [this] {
            Clip* root = levelRoot(*this);
            if (Clip* button = root ? root->child("btn_weiter") : nullptr) button->setY(button->y() + kButtonShift);
            stop();
        });
    }
};

struct DimmerForm {
    const char* className;
    bool holdersButton;   // dims the holding sequence's `btn`, not the level's `btn_weiter`
    bool halvesFirst;     // frame 2 sets half opacity
};

const DimmerForm kDimmers[] = {
    {"btn_availbablemachen_225", false, true},
    {"btn_availbablemachen_165", true, false},
};

// Only the button's look changes: it takes taps at any opacity.
class ButtonDimmer : public Clip {
public:
    explicit ButtonDimmer(const DimmerForm& form) : form_(form) {}

    void setup() override {
        if (form_.halvesFirst)
            onFrame(2, [this] {
                if (Clip* b = button()) b->setAlpha(0.5);
            });
        onFrame(117, [this] {
            if (Clip* b = button()) b->setAlpha(1);
            stop();
        });
    }

private:
    Clip* button() {
        if (form_.holdersButton) return parent() ? parent()->child("btn") : nullptr;
        Clip* root = levelRoot(*this);
        return root ? root->child("btn_weiter") : nullptr;
    }

    DimmerForm form_;
};

}  // namespace

bool isWatcher(const Clip& c) { return dynamic_cast<const Watcher*>(&c) != nullptr; }

void registerWatcherClasses(ClassRegistry& reg) {
    reg.add<Watcher>("enemy_98",
                     {Need::minFrames(kLooksRight), Need::child("chara", 1), Need::child("chara", kLooksRight)});
    for (const SensorForm& f : kSensors)
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<Sensor>(f); }, {Need::minFrames(10)}});
    reg.add<Barking>("wolf_baellen_108", {Need::child("kopf", 1)});

    for (const SequenceForm& f : kSequences) {
        std::vector<Need> needs = {Need::minFrames(f.releaseFrame)};
        if (f.button != Continue::Weiter) needs.push_back(Need::child("btn", f.waitFrame));
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<Sequence>(f); }, needs});
    }

    reg.add<ButtonHider>("initiate_btn_228", {Need::minFrames(23)});
    for (const DimmerForm& f : kDimmers)
        reg.add(f.className, ClassInfo{[&f] { return std::make_shared<ButtonDimmer>(f); }, {Need::minFrames(117)}});
}

}  // namespace wm::goals
