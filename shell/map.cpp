#include "shell/map.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/shell_api.h"
#include "shell/shell_root.h"

namespace wm::shell {

namespace {

// ---- words and numbers the map runs on -------------------------------------------------------

constexpr const char* kJa = "ja";
constexpr const char* kNein = "nein";
constexpr const char* kNichts = "nichts";
constexpr const char* kOben = "oben";
constexpr const char* kUnten = "unten";

// Fields of the map clip.
constexpr const char* kPressed = "mausgedrückt";
constexpr const char* kPosition = "mausposition";
constexpr const char* kStartmap = "startmap";
// Fields of the map layer.
constexpr const char* kFlugziel = "flugziel";
constexpr const char* kRastentarget = "rastentarget";

constexpr double kBand = 100;          // how far a drag must go to move the map on a snap point
constexpr double kBandsAway = 10000;   // where the bands wait between drags
constexpr double kLayerX = -50;        // the map only scrolls up and down
constexpr double kZoom = 10;           // the flight grows the map by this much of its scale
constexpr double kZoomInSeconds = 4;
constexpr double kZoomBackSeconds = 1;
constexpr double kGlideSeconds = 1;

// Frames of the map layer's timeline.
constexpr int kWaitFrame = 2;
constexpr int kBlockFrame = 26;
constexpr int kZoomFrame = 32;
constexpr int kCloudsFrame = 103;
constexpr int kArriveFrame = 134;
constexpr int kLandFrame = 148;
constexpr int kReturnFrame = 154;
constexpr int kBackFrame = 155;
constexpr int kRestAgainFrame = 248;

// The level buttons, bottom of the map to the top, the level each one opens and the snap point
// that shows it.
struct LevelButton {
    const char* level;
    const char* button;
    const char* snap;
};
constexpr LevelButton kLevelButtons[] = {
    {"tutorial", "tutorial_btn", "map1"}, {"mountains1", "mountains1_btn", "map2"}, {"map3", "map3_btn", "map3"},
    {"map4", "map4_btn", "map4"},         {"map5", "map5_btn", "map5"},
};

// A setup-time complaint about content whose labels sit where the code cannot use them; the
// content checker reports every such line.
void checkLabelWithin(Clip& c, const char* label, int first, int last) {
    int f = c.labelFrame(label);
    if (f == 0 || (f >= first && f <= last)) return;   // a missing label is the needs' business
    c.stage().log().write(c.className() + ": label `" + label + "` is on frame " + std::to_string(f) +
                          ", it belongs on a frame from " + std::to_string(first) + " to " +
                          std::to_string(last));
}

// ---- the map clip `map` ----------------------------------------------------------------------

class Landkarte : public Clip, public NamedButtons {
public:
    void setup() override {
        // The flight grows the map about its own origin, so the origin is the middle of the
        // screen, where each snap point puts its level's button.
        setPosition(stage().width() / 2, stage().height() / 2);
        onFrame(1, [this] {
            set(kPosition, kNichts);
            set(kPressed, kNein);
            set(kStartmap, "map1");
            restScale_ = scaleX();
            if (Clip* layer = child("maponly"))
                layer->addPointerHandler(PointerType::Press, "raender", [this](PointerEvent&) { placeBands(); });
            addTickHandler("mapsteuerung", [this] { track(); });
            addPointerHandler(PointerType::Tap, "wegweiser", [this](PointerEvent& ev) { followPointer(ev); });
        });
    }

    // The pointers at the edges are the map's only buttons of its own; the keys' arrows scroll
    // the map themselves, so the focus is not offered them.
    std::vector<std::string> buttonNames() const override { return {}; }

    // Pins the layer's x, moves the marker to the pointer and, while the pointer is pressed,
    // says where it is against the bands. Runs every tick, and once more when a drag ends so
    // the place the finger left the glass decides.
    void track() {
        if (Clip* layer = child("maponly")) layer->setX(kLayerX);
        Clip* point = child("point");
        if (point) point->setPosition(mouseX(), mouseY());
        if (str(kPressed) != kJa) return;
        Clip* top = child("obererrand");
        Clip* bottom = child("untererrand");
        if (!point || !top || !bottom) return;
        // Later tests win, so a pointer exactly on a band counts as beyond it.
        double y = point->y();
        if (y >= top->y() && y <= bottom->y()) set(kPosition, kNichts);
        if (y >= bottom->y()) set(kPosition, kUnten);
        if (y <= top->y()) set(kPosition, kOben);
    }

    double restScale() const { return restScale_; }

private:
    // A tap on the pointer at the top or the bottom edge scrolls the map a step that way, as a
    // drag would: towards the next level's button.
    void followPointer(PointerEvent& ev) {
        Clip* up = child("wegweiser_oben");
        Clip* down = child("wegweiser_unten");
        const char* controller = up && up->contains(ev.target)       ? "rasterunten"
                                 : down && down->contains(ev.target) ? "rasteroben"
                                                                     : nullptr;
        Clip* layer = child("maponly");
        if (!controller || !layer) return;
        ev.consume();
        Clip* blocker = child("controlverbot");
        if (blocker && blocker->currentFrame() != 1) return;
        Clip* snap = layer->child(controller);
        Clip* other = layer->child(std::string(controller) == "rasterunten" ? "rasteroben" : "rasterunten");
        // A glide under way finishes first.
        if (!snap || snap->isPlaying() || (other && other->isPlaying())) return;
        snap->play();
    }

    void placeBands() {
        double y = mouseY();
        if (Clip* top = child("obererrand")) top->setY(y - kBand);
        if (Clip* bottom = child("untererrand")) bottom->setY(y + kBand);
    }

    double restScale_ = 1;
};

// ---- the scrolling layer `maponly` -----------------------------------------------------------

class KartenEbene : public Clip, public ScrollsUnderFinger {
public:
    bool leadsOn(int dy) const override {
        const Clip* map = parent();
        const Clip* root = map ? shellRoot(*const_cast<Clip*>(map)) : nullptr;
        if (!map || !root) return false;
        // The stops open to the score are the lowest ones; the map rests at one snap point.
        const int next = nextLevelIndex(score(*root));
        const int open = next < 0 ? 5 : next + 1;
        int at = -1;
        for (int i = 0; i < 5; ++i)
            if (map->str(kStartmap) == kLevelButtons[i].snap) at = i;
        if (at < 0) return false;
        // Up the map (the arrow up) is towards the last stop.
        return dy < 0 ? at < open - 1 : at > 0;
    }
    bool gliding() const override {
        if (moving_) return true;
        for (const char* c : {"rasterunten", "rasteroben"})
            if (const Clip* snap = child(c); snap && snap->isPlaying()) return true;
        return false;
    }

    void setup() override {
        // Frame 2 waits for the player, so the flight must begin after it.
        checkLabelWithin(*this, "zoomin", kWaitFrame + 1, kBlockFrame);
        checkLabelWithin(*this, "gamegeladen", kLandFrame + 1, kReturnFrame - 1);
        checkLabelWithin(*this, "zuruckzumap", labelFrame("gamegeladen") + 1, kReturnFrame);
        checkLabelWithin(*this, "mapgeladen", kRestAgainFrame, kRestAgainFrame);

        onFrame(1, [this] { set(kFlugziel, kNichts); });
        onFrame(kWaitFrame, [this] {
            stop();
            set(kRastentarget, 0);
            comeToRest();
        });
        onFrame(kBlockFrame, [this] {
            pointToNextLevel(false);
            if (Clip* block = mapChild("controlverbot")) block->gotoAndStop(2);
            if (Clip* bird = shellChild("vogel")) bird->gotoAndPlay("fliegtrein");
            removeTickHandler("scrollzustand");
        });
        onFrame(kZoomFrame, [this] {
            zoomMap(kZoom, kZoomInSeconds, Ease::QuadIn);
            leaveOutWhatIsOffScreen();
        });
        onFrame(kCloudsFrame, [this] {
            if (Clip* clouds = shellChild("wolken")) clouds->gotoAndPlay("zoomin");
        });
        onFrame(kArriveFrame, [this] {
            Clip* root = shell();
            if (!root) return;
            std::string slot = str(kFlugziel);
            root->gotoAndStop(slot);
            if (Clip* home = root->child("home_btn")) home->setVisible(true);
        });
        onFrame(kLandFrame, [this] { gotoAndStop("gamegeladen"); });
        onLabel("gamegeladen", [this] {
            stop();
            // The level runs on top: the zoomed map and its blocker leave the picture and the
            // taps. The map waits at its zoomed scale, also when the level was started without a
            // flight, so the zoom back always ends at the scale it rests at.
            if (auto* map = mapClip()) {
                map->setVisible(false);
                map->setScaleX(map->restScale() + kZoom);
                map->setScaleY(map->restScale() + kZoom);
            }
        });
        onFrame(kReturnFrame, [this] {
            if (Clip* map = parent()) map->setVisible(true);
            if (Clip* bird = shellChild("vogel")) bird->gotoAndPlay("fliegtraus");
            zoomMap(-kZoom, kZoomBackSeconds, Ease::QuadOut);
        });
        onFrame(kBackFrame, [this] { gotoAndStop("mapgeladen"); });
        onFrame(kRestAgainFrame, [this] {
            if (Clip* block = mapChild("controlverbot")) block->gotoAndStop(1);
            stop();
            comeToRest();
        });
    }

private:
    Clip* shell() { return shellRoot(*this); }
    Clip* shellChild(const char* name) {
        Clip* root = shell();
        return root ? root->child(name) : nullptr;
    }
    Landkarte* mapClip() { return dynamic_cast<Landkarte*>(parent()); }
    Clip* mapChild(const char* name) { return parent() ? parent()->child(name) : nullptr; }

    // The map at rest for the player: the clouds and buttons the score has opened, each visible
    // button opening its level, and drags that scroll.
    void comeToRest() {
        Clip* root = shell();
        int s = root ? score(*root) : 0;
        if (Clip* cover = child("wolken")) cover->gotoAndStop(cloudFrameForScore(s));
        showUnlockedButtons(*this, s);
        for (const LevelButton& b : kLevelButtons) {
            Clip* button = child(b.button);
            if (!button) continue;
            const LevelButton* row = &b;
            button->addPointerHandler(PointerType::Tap, "flug", [this, row](PointerEvent& ev) { fly(*row, ev); });
        }
        addTickHandler("scrollzustand", [this] { scrollState(); });
        addPointerHandler(PointerType::Press, "ziehen", [this](PointerEvent&) { beginDrag(); });
    }

    // The map grows about the middle of the screen, so what lies well off the screen when the
    // zoom begins stays off it until the map is back at its own scale. Left out of the picture
    // meanwhile, the big lands are not rasterised again at every step of the zoom.
    void leaveOutWhatIsOffScreen() {
        double margin = stage().height() / 2;   // wider or taller screens show past the stage
        Rect seen{-margin, -margin, stage().width() + 2 * margin, stage().height() + 2 * margin};
        for (const ClipPtr& c : children()) {
            if (!c->visible() || isButton(*c)) continue;   // the buttons follow the score
            Rect b = c->stageBounds();
            if (b.empty() || b.intersects(seen)) continue;
            c->setVisible(false);
            leftOut_.push_back(c->ref());
        }
    }
    void bringBackWhatWasLeftOut() {
        for (const ClipRef& r : leftOut_)
            if (ClipPtr c = r.lock()) c->setVisible(true);
        leftOut_.clear();
    }
    bool isButton(const Clip& c) const {
        for (const LevelButton& b : kLevelButtons)
            if (c.name() == b.button) return true;
        return false;
    }

    // While the finger is beyond a band the buttons look and act disabled, so a scroll that
    // starts on a button does not open its level.
    void scrollState() {
        moving_ = y() != lastY_;
        lastY_ = y();
        Clip* map = parent();
        if (!map) return;
        if (!leftOut_.empty() && atOwnScale()) bringBackWhatWasLeftOut();
        const std::string& where = map->str(kPosition);
        bool scrolling = where == kOben || where == kUnten;
        if (scrolling) beyondBand_ = true;
        for (const LevelButton& b : kLevelButtons)
            if (Clip* button = child(b.button)) button->gotoAndStop(scrolling ? 2 : 1);
        pointToNextLevel(true);
    }

    // While the next level's button lies beyond the top or the bottom of the screen, a pointer
    // at that edge shows the way to it; the scrolling is the player's.
    void pointToNextLevel(bool show) {
        Clip* up = mapChild("wegweiser_oben");
        Clip* down = mapChild("wegweiser_unten");
        Clip* root = shell();
        int next = root ? nextLevelIndex(score(*root)) : -1;
        Clip* button = show && next >= 0 ? child(kLevelButtons[next].button) : nullptr;
        // Seen while its middle is on the screen.
        double y = button ? button->localToStage({0, 0}).y : stage().height() / 2;
        if (up) up->setVisible(y < 0);
        if (down) down->setVisible(y > stage().height());
    }

    void beginDrag() {
        Clip* map = parent();
        if (!map) return;
        beyondBand_ = false;
        startDrag(false);
        addPointerHandler(PointerType::Release, "loslassen", [this](PointerEvent&) { endDrag(); });
        // A finger lifted over something that is not the map ends the drag all the same.
        addTickHandler("loslassen", [this] {
            if (!stage().pointerIsDown()) endDrag();
        });
        map->set(kPressed, kJa);
    }

    void endDrag() {
        stopDrag();
        removePointerHandler(PointerType::Release, "loslassen");
        removeTickHandler("loslassen");
        Landkarte* map = mapClip();
        if (!map) return;
        map->track();
        const std::string where = map->str(kPosition);
        if (where == kOben || where == kUnten) beyondBand_ = true;
        map->set(kPressed, kNein);
        if (Clip* point = map->child("point")) {
            if (Clip* top = map->child("obererrand")) top->setY(point->y() - kBandsAway);
            if (Clip* bottom = map->child("untererrand")) bottom->setY(point->y() + kBandsAway);
        }
        const char* controller = where == kUnten ? "rasterunten" : where == kOben ? "rasteroben" : nullptr;
        if (!controller) return;   // a short drag leaves the map where the finger left it
        if (Clip* c = child(controller)) c->play();
        map->set(kPosition, kNichts);
    }

    bool atOwnScale() {
        Landkarte* map = mapClip();
        return map && std::fabs(map->scaleX() - map->restScale()) < 1e-9;
    }
    // Resting for the player: on its waiting frame and back at its own scale (a tap while the
    // map still shrinks back would start the next zoom from the wrong scale).
    bool atRest() {
        bool waiting = currentFrame() == kWaitFrame || currentFrame() == labelFrame("mapgeladen");
        return waiting && !isPlaying() && atOwnScale();
    }

    void fly(const LevelButton& row, PointerEvent& ev) {
        Clip* button = child(row.button);
        if (!button || button->currentFrame() != 1 || beyondBand_ || !atRest()) return;
        const LevelSlot* slot = slotByLevel(row.level);
        if (!slot) return;
        ev.consume();
        Clip* root = shell();
        bool kept = root && root->str(std::string(row.level) + "_im_cache") == kJa;
        set(kFlugziel, kept ? slot->reload : slot->firstLoad);
        // The button answers the finger with a little bounce while the bird sets off.
        button->tween(Prop::ScaleX, 1.25, 1, 0.5, Ease::QuintOut);
        button->tween(Prop::ScaleY, 1.25, 1, 0.5, Ease::QuintOut);
        gotoAndPlay("zoomin");
    }

    void zoomMap(double by, double seconds, Ease ease) {
        Clip* map = parent();
        if (!map) return;
        map->tween(Prop::ScaleX, map->scaleX(), map->scaleX() + by, seconds, ease);
        map->tween(Prop::ScaleY, map->scaleY(), map->scaleY() + by, seconds, ease);
    }

    bool beyondBand_ = false;        // this press went beyond a band at some point
    std::vector<ClipRef> leftOut_;   // hidden for the flight, shown again at rest
    double lastY_ = 0;               // the layer's y at the last tick
    bool moving_ = false;            // it moved since the tick before
};

// ---- the snap controllers `rasterunten` and `rasteroben` -------------------------------------

// One frame of a snap controller's timeline.
struct SnapStep {
    enum class Kind {
        Home,     // stops, goes to the label itself and names it the map's snap point
        Follow,   // goes to the label of the map's snap point and stops
        Rest,     // stops at a snap point: the other controller rests there too
        Glide,    // glides the layer to a snap point's y
        Spring,   // past the last snap point: replays the last glide
    } kind;
    int frame;
    const char* label;   // Home, Rest: the snap point
    double y;            // Glide: the layer's y at the snap point
};

struct SnapController {
    const char* className;
    const char* partner;   // the other controller's instance name
    std::vector<SnapStep> steps;
};

using K = SnapStep::Kind;
const SnapController kSnapControllers[] = {
    // Towards "map5": the picture moves down, showing the world higher up.
    {"raster_plus_73",
     "rasteroben",
     {{K::Home, 1, "map1", 0},
      {K::Glide, 2, nullptr, 160},
      {K::Rest, 10, "map2", 0},
      {K::Glide, 11, nullptr, 1030},
      {K::Rest, 18, "map3", 0},
      {K::Glide, 19, nullptr, 1900},
      {K::Rest, 26, "map4", 0},
      {K::Glide, 27, nullptr, 2900},
      {K::Rest, 34, "map5", 0},
      {K::Spring, 35, nullptr, 0}}},
    // Towards "map1".
    {"rasteroben_74",
     "rasterunten",
     {{K::Follow, 1, nullptr, 0},
      {K::Rest, 2, "map5", 0},
      {K::Glide, 3, nullptr, 1900},
      {K::Rest, 10, "map4", 0},
      {K::Glide, 11, nullptr, 1030},
      {K::Rest, 18, "map3", 0},
      {K::Glide, 19, nullptr, 160},
      {K::Rest, 26, "map2", 0},
      {K::Glide, 27, nullptr, -690},
      {K::Rest, 34, "map1", 0},
      {K::Spring, 35, nullptr, 0}}},
};

constexpr const char* kSpringLabel = "ruckfeder";

class Rasterstopp : public Clip {
public:
    explicit Rasterstopp(const SnapController& row) : row_(row) {}

    void setup() override {
        for (const SnapStep& step : row_.steps) {
            if (step.label && labelFrame(step.label) && labelFrame(step.label) != step.frame)
                stage().log().write(className() + ": label `" + step.label + "` is on frame " +
                                    std::to_string(labelFrame(step.label)) + ", it belongs on frame " +
                                    std::to_string(step.frame));
            const SnapStep* s = &step;
            onFrame(step.frame, [this, s] { run(*s); });
        }
    }

private:
    Clip* layer() { return parent(); }
    Clip* map() { return parent() ? parent()->parent() : nullptr; }

    void run(const SnapStep& s) {
        switch (s.kind) {
            case K::Home:
                stop();
                gotoAndStop(s.label);
                if (Clip* m = map()) m->set(kStartmap, s.label);
                break;
            case K::Follow: {
                Clip* m = map();
                std::string at = m ? m->str(kStartmap) : "";
                if (at.empty()) stop();
                else gotoAndStop(at);
                break;
            }
            case K::Rest:
                stop();
                // Sending the other controller to the point it already rests on does nothing,
                // so the two agree after one step.
                if (Clip* other = layer() ? layer()->child(row_.partner) : nullptr) other->gotoAndStop(s.label);
                if (Clip* m = map()) m->set(kStartmap, s.label);
                break;
            case K::Glide:
                if (Clip* l = layer()) {
                    l->set(kRastentarget, s.y);
                    l->tween(Prop::Y, l->y(), s.y, kGlideSeconds, Ease::QuintOut);
                }
                break;
            case K::Spring:
                gotoAndPlay(kSpringLabel);
                break;
        }
    }

    const SnapController& row_;
};

// ---- small clips of the map ------------------------------------------------------------------

// Hides the level buttons the score has not opened; it sits in a child of the map layer.
class FireMapverbot : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            Clip* holder = parent();
            Clip* layer = holder ? holder->parent() : nullptr;
            if (!layer) return;
            Clip* root = shellRoot(*this);
            showUnlockedButtons(*layer, root ? score(*root) : 0);
        });
    }
};

// A level button: frame 1 active, frame 2 greyed out and deaf to the finger, so a press on it
// falls through to the map beneath.
class LevelKnopf : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            setInput(true);
        });
        onFrame(2, [this] {
            stop();
            setInput(false);
        });
    }
};

// Clips that rest on some of their frames and play between them: the bird, the blocker, the
// cloud cover.
struct RestingRow {
    const char* className;
    std::vector<const char*> rests;   // labels; none: it rests on every frame
    std::vector<Need> needs;
};

const RestingRow kResting[] = {
    // The bird rests out of sight before and after each of its two flights.
    {"vogel",
     {"ruht", "fort", "heim"},
     {Need::label("ruht"), Need::label("fliegtrein"), Need::label("fort"), Need::label("fliegtraus"),
      Need::label("heim")}},
    // Shows whichever frame it is sent to: the blocker, the cloud cover.
    {"standbild", {}, {}},
};

class Resting : public Clip {
public:
    explicit Resting(const RestingRow& row) : row_(row) {}

    void setup() override {
        if (row_.rests.empty()) {
            for (int f = 1; f <= totalFrames(); ++f) onFrame(f, [this] { stop(); });
            return;
        }
        for (const char* label : row_.rests)
            if (labelFrame(label)) onLabel(label, [this] { stop(); });
    }

private:
    const RestingRow& row_;
};

// ---- the cloud transition `wolken` of the shell root -----------------------------------------

constexpr int kCloudsInEnd = 102;
constexpr int kCloudsBackFrame = 147;

class Wolkenberge : public Clip {
public:
    void setup() override {
        checkLabelWithin(*this, "zoomin", 2, kCloudsInEnd - 1);
        checkLabelWithin(*this, "zoomout", kCloudsInEnd + 1, kCloudsBackFrame);
        onFrame(1, [this] { stop(); });
        onFrame(kCloudsInEnd, [this] { stop(); });
        // Behind the thickest clouds the map starts to fly back out; the clouds then clear and
        // come to rest on frame 1.
        onFrame(kCloudsBackFrame, [this] {
            Clip* root = shellRoot(*this);
            if (!root) root = parent();
            Clip* map = root ? root->child("map") : nullptr;
            if (Clip* layer = map ? map->child("maponly") : nullptr) layer->gotoAndPlay("zuruckzumap");
        });
    }
};

}  // namespace

void registerMapClasses(ClassRegistry& reg) {
    reg.add<Landkarte>("landkarte_69", {Need::child("maponly", 1), Need::child("point", 1),
                                        Need::child("obererrand", 1), Need::child("untererrand", 1),
                                        Need::child("controlverbot", 1)});
    std::vector<Need> layerNeeds = {Need::minFrames(kRestAgainFrame), Need::label("zoomin"),
                                    Need::label("gamegeladen"),       Need::label("zuruckzumap"),
                                    Need::label("mapgeladen"),        Need::child("rasterunten", kWaitFrame),
                                    Need::child("rasteroben", kWaitFrame), Need::child("wolken", kWaitFrame)};
    for (const LevelButton& b : kLevelButtons) layerNeeds.push_back(Need::child(b.button, kWaitFrame));
    reg.add<KartenEbene>("map_menu_70", layerNeeds);

    for (const SnapController& row : kSnapControllers) {
        std::vector<Need> needs = {Need::minFrames(row.steps.back().frame), Need::label(kSpringLabel)};
        for (const SnapStep& s : row.steps)
            if (s.label) needs.push_back(Need::label(s.label));
        reg.add(row.className, ClassInfo{[&row] { return std::make_shared<Rasterstopp>(row); }, needs});
    }

    reg.add<FireMapverbot>("fire_mapverbot_79");
    reg.add<LevelKnopf>("levelknopf", {Need::minFrames(2)});
    for (const RestingRow& row : kResting)
        reg.add(row.className, ClassInfo{[&row] { return std::make_shared<Resting>(row); }, row.needs});
    reg.add<Wolkenberge>("wolkenberge_97", {Need::minFrames(kCloudsBackFrame + 1), Need::label("zoomin"),
                                            Need::label("zoomout")});
}

}  // namespace wm::shell
