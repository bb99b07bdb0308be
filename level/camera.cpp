/*
 * Scrolls a level's world after a camera target, moves two background layers at slower paces and
 * keeps the world's children ordered by y. On each tick the world clip eases its camera point
 * towards the target named by the level root, then moves itself and the layers' tile holders the
 * opposite way; the near layer later reads that holder position to choose where its two tiles go.
 * A separate pacer clip adds and removes the world's sort handler by name, so the sort need not
 * run on every tick. The level root's "standby" field is the shared switch: "ja" sends the camera
 * and pacer to their standby labels, and "nein" lets the world start sorting.
 */
#include "level/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "level/culling.h"
#include "level/level_api.h"
#include "objects/goals/intro.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

// Frame numbers that handlers hang on, beside the minimum lengths that registration demands of the
// movies. A handler's frame must not lie beyond its clip's minimum, or a clip could pass the check
// and never reach it.
constexpr int kCameraFrames = 85;
constexpr int kCameraOpened = 60;
constexpr int kCameraUnloaded = 85;
constexpr int kWorldFrames = 15;
constexpr int kWorldUnloaded = 15;
constexpr int kPacerFrames = 8;

// The world clips are one design; only the tutorial's adds the tip triggers.
const WorldDiff kWorlds[] = {
    // class         tutorial triggers
    {"landscape_20", false},   // map4
    {"landscape_21", false},   // map5, mountains1, map3
    {"landscape_25", true},    // tutorial
};

// The tutorial's tip triggers in the order they are tested, each with the tip it opens.
struct TipTrigger {
    const char* name;
    // Serves as a frame number twice: for the tip clip and for the trigger itself.
    int tip;
};
const TipTrigger kTipTriggers[] = {
    {"tut2", 2}, {"tut5", 5}, {"tut6", 6}, {"tut7", 7}, {"tut8", 8}, {"tut9", 9}, {"tut10", 10},
};

// Where a parallax layer's tile holders sit for a camera point: a share of the world's scroll
// and a fixed lift.
struct LayerPace {
    const char* field;   // the world clip's field holding the layer
    double share;        // the layer moves 1/share as far as the world
    // Subtracted after the share is taken: with the camera at y 100, the near holders go to -100 /
    // 2 - 350 = -400.
    double lift;
};
const LayerPace kLayers[] = {
    {"background1", 2, 350},   // near
    {"background2", 4, 400},   // far
};

// A tile's x, in tile widths, for scrolls below `upTo` widths (or up to it where inclusive);
// the first row that fits wins.
struct TileStep {
    double upTo;
    // Matters at exactly one width of scroll, where the leading tile stays at 0 instead of jumping
    // to 2.
    bool inclusive;
    double atWidths;
};
const TileStep kLeadingTile[] = {
    {1, true, 0}, {3, false, 2}, {5, false, 4}, {7, false, 6}, {9, false, 8}, {INFINITY, false, 10},
};
const TileStep kTrailingTile[] = {
    {2, false, 1}, {4, false, 3}, {6, false, 5}, {8, false, 7}, {INFINITY, false, 9},
};

// The two tables make the tiles leapfrog. At a scroll of 2500 with tiles 1000 wide, the leading
// one sits at 2000 and the trailing one at 3000; from 3000 on the leading one jumps to 4000. A
// negative scroll takes the first row.
template <std::size_t N>
double tileX(const TileStep (&steps)[N], double scrolled, double width) {
    for (const TileStep& step : steps) {
        double edge = step.upTo * width;
        if (scrolled < edge || (step.inclusive && scrolled == edge)) return step.atWidths * width;
    }
    // Reached when no comparison holds, as with a positive scroll and zero width: infinity times
    // zero is not a number.
    return steps[N - 1].atWidths * width;
}

bool standbyIs(Clip& c, const char* word) { return fieldIs(levelRoot(c), "standby", word); }

}  // namespace

double leadingTileX(double scrolled, double width) {
    return tileX(kLeadingTile, scrolled, width);
}

double trailingTileX(double scrolled, double width) {
    return tileX(kTrailingTile, scrolled, width);
}

void resort(Clip& world) {
    // The comparison must stay strict, since a sort needs equal items to compare false both ways.
    world.sortChildren([](const Clip& a, const Clip& b) { return a.y() < b.y(); });
}

void registerSort(Clip& world) {
    Clip* w = &world;
    // WorldClip and SortPacer remove the sort by this same name, so it has to change everywhere at
    // once.
    world.addTickHandler("verschiebung", [w] { resort(*w); });
}

// ---- camera clip --------------------------------------------------------------------------

void CameraClip::setup() {
    onFrame(1, [this] {
        addTickHandler("standbyprufung_appcam", [this] {
            if (standbyIs(*this, "ja")) gotoAndStop("standby");
        });
        if (Clip* particle = child("particle")) particle->setVisible(false);
        // The second tile starts one tile to the right of the first.
        for (const char* layer : {"bg1", "bg2"})
            if (Clip* l = child(layer))
                if (Clip* holder = l->child("bg2"))
                    if (Clip* tile = holder->child("bg1")) tile->setX(tile->x() + tile->width());
    });
    onFrame(kCameraOpened, [this] {
        stop();
        if (Clip* particle = child("particle")) {
            particle->setVisible(true);
            particle->play();
        }
    });
    onLabel("standby", [this] {
        // The field may still read "ja" on later ticks; with the watch left in place, each one
        // would pull the clip back here and it would never play through to its unloaded frame.
        removeTickHandler("standbyprufung_appcam");
        stage().log().write("appcam_auf_standby");
        play();
    });
    onFrame(kCameraUnloaded, [this] {
        stop();
        stage().log().write("appcam_entladen");
    });
}

// ---- world clip ---------------------------------------------------------------------------

void WorldClip::setup() {
    onFrame(1, [this] { start(); });
    // Frame 1 stops the clip, so this runs once something sets it going again. It takes down the
    // handlers that start() added.
    onFrame(2, [this] {
        stage().log().write("app_entlädt_2.Bild");
        removeTickHandler("verschiebung");
        removeTickHandler("bewegen_kamera");
        if (diff_.tutorialTriggers) removeTickHandler("tutorial2");
    });
    onFrame(kWorldUnloaded, [this] {
        stop();
        stage().log().write("app_entladen");
    });
}

void WorldClip::start() {
    stage().log().write("auf_dem_ersten_bild");
    stop();
    if (Clip* chara = child("chara")) {
        chara->setScaleX(-1);   // the drawings face left
        if (Clip* shadow = child("schatten")) shadow->setPosition(chara->x(), chara->y());
    }
    if (standbyIs(*this, "nein")) registerSort(*this);
    stage().log().write("verschiebung");
    set("camgeschwindigkeit", kCameraDivisor);
    set("kameraobjekt", this);
    // Without a parent both layer fields are null, and moveCamera() then scrolls the world alone.
    Clip* cam = parent();
    set("background1", cam ? cam->child("bg1") : nullptr);
    set("background2", cam ? cam->child("bg2") : nullptr);
    addTickHandler("bewegen_kamera", [this] { moveCamera(); });
    if (diff_.tutorialTriggers) addTickHandler("tutorial2", [this] { testTutorialTriggers(); });
}

void WorldClip::moveCamera() {
    Clip* point = child("kamera");
    Clip* root = levelRoot(*this);
    Clip* target = root ? root->clipRef("kameraziel") : nullptr;
    double divisor = num("camgeschwindigkeit");
    // The divisor must be positive: it is divided by below, and a negative one would drive the
    // point away from the target.
    if (!point || !target || divisor <= 0) return;
    double dx = target->x() - point->x();
    double dy = target->y() - point->y();
    if (std::abs(dx) + std::abs(dy) <= 0) return;
    // Covers a fraction of the gap per tick: with a divisor of 10, a gap of 100 shrinks to 90,
    // then 81. The positions are subtracted directly, so the target must use the same coordinates
    // as the point.
    point->setPosition(point->x() + dx / divisor, point->y() + dy / divisor);
    double cx = point->x(), cy = point->y();
    if (Clip* moved = clipRef("kameraobjekt")) moved->setPosition(-cx, -cy);
    for (const LayerPace& pace : kLayers)
        if (Clip* layer = clipRef(pace.field))
            for (const char* holder : {"bg1", "bg2"})
                if (Clip* h = layer->child(holder)) h->setPosition(-cx / pace.share, -cy / pace.share - pace.lift);
}

void WorldClip::testTutorialTriggers() {
    Clip* root = levelRoot(*this);
    Clip* shadow = root ? root->clipRef("schatten") : nullptr;
    if (!shadow) return;
    // The loop goes on after a hit, so if the shadow overlaps two triggers in one tick, both are
    // used up and the later one's tip stays showing.
    for (const TipTrigger& t : kTipTriggers) {
        Clip* trigger = child(t.name);
        if (!trigger || !Stage::overlaps(*shadow, *trigger)) continue;
        if (Clip* tip = root->child("tutorial")) tip->gotoAndStop(t.tip);
        if (t.tip == 8) root->set("tutorialchart", "8");
        // Its frame N holds no area, so a trigger fires once.
        trigger->gotoAndStop(t.tip);
    }
}

// ---- near parallax layer ------------------------------------------------------------------

void NearLayer::setup() {
    onFrame(2, [this] {
        Clip* first = child("bg1");
        Clip* second = child("bg2");
        if (!first || !second) return;
        double w = first->width();
        // moveCamera() gives both holders the same negative x, so the first one's, negated, is the
        // scroll for both tiles.
        double s = -first->x();
        if (Clip* tile = first->child("bg1")) tile->setX(leadingTileX(s, w));
        if (Clip* tile = second->child("bg1")) tile->setX(trailingTileX(s, w));
    });
}

// ---- y-sort pacer -------------------------------------------------------------------------

void SortPacer::setup() {
    onFrame(1, [this] {
        addTickHandler("standby_ysort", [this] {
            if (standbyIs(*this, "ja")) gotoAndStop("standby");
        });
        // Together with frames 6 and 7 this makes a cycle: the sort is off from here, comes on at
        // frame 6 and goes off again when frame 7 jumps back.
        if (Clip* world = parent()) world->removeTickHandler("verschiebung");
    });
    onFrame(6, [this] {
        if (Clip* world = parent()) registerSort(*world);
    });
    onFrame(7, [this] { gotoAndPlay(1); });
    onLabel("standby", [this] {
        removeTickHandler("standby_ysort");
        // Standby can begin between frame 6 and the jump back, with the sort still registered, so
        // it is removed here too.
        if (Clip* world = parent()) world->removeTickHandler("verschiebung");
    });
}

// ---- registration -------------------------------------------------------------------------

void registerCameraClasses(ClassRegistry& reg) {
    reg.add<CameraClip>("app_kamera_13", {Need::minFrames(kCameraFrames), Need::label("standby"),
                                          Need::child("app", 1), Need::child("bg1", 1), Need::child("bg2", 1),
                                          Need::child("particle", 1)});
    for (const WorldDiff& d : kWorlds) {
        WorldDiff row = d;
        std::vector<Need> needs{Need::minFrames(kWorldFrames)};
        for (const char* n : {"chara", "schatten", "abstopper", "staub", "kamera", "kameraziel", "empfanger"})
            needs.push_back(Need::child(n, 1));
        // Only a world that will test the tip triggers is required to contain them.
        if (row.tutorialTriggers)
            for (const TipTrigger& t : kTipTriggers) needs.push_back(Need::child(t.name, 1));
        reg.add(d.className, ClassInfo{[row] { return std::make_shared<WorldClip>(row); }, std::move(needs)});
    }
    reg.add<NearLayer>("background1_17", {Need::minFrames(2), Need::child("bg1", 2), Need::child("bg2", 2)});
    reg.add<SortPacer>("y_sort__172", {Need::minFrames(kPacerFrames), Need::label("standby")});
    registerCullingClasses(reg);
    goals::registerIntroClasses(reg);
}

}  // namespace wm::level
