#include "level/falling.h"

#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

constexpr int kZoneLoop = 8;   // death zones and respawn points test once every eight ticks
constexpr int kDeathCheck = 6;
constexpr int kRespawnCheck = 1;
constexpr int kFallFrames = 61;

// The plain fall and the fall with an object in the hands, which ends the attempt a tick sooner.
const FallForm kFalls[] = {
    // class                      game over starts on
    {"totfallen_animation_137", 3},
    {"fallenmitgegenstand_154", 2},
};

// The tutorial's respawn points sit higher above the path than the other levels'.
const RespawnDiff kRespawnPoints[] = {
    // class               y offset
    {"respawn_point_155", 20},
    {"respawn_point_127", 100},
};

}  // namespace

// Firm ground puts the character back on its feet, with whatever it holds still in its hands:
// a carried object would otherwise follow the character unseen after crossing a lip.
void LandZone::test(Clip& root) {
    Clip* hit = root.clipRef("charahit");
    if (!hit || !Stage::overlaps(*hit, *this)) return;
    root.set("charazustand", fieldIs(&root, "charatraegt", "nichts") || !root.has("charatraegt") ? "anland" : "tragen");
}

DeathZone::DeathZone() : LoopingTest(kDeathCheck, frameSet({1, 2, 3, 4, 5, 7, 8})) {}

// It does not look at charaspringen: a shadow over it on the check frame falls in mid-jump too.
void DeathZone::check(Clip& root) {
    hideIfTestsInvisible(root, *this);
    swapProximityPart(root, *this, child("hittot"));
    if (!fieldIs(&root, "standby", "nein")) return;
    Clip* hit = root.clipRef("charahit");
    if (hit && Stage::overlaps(*hit, *this)) root.set("charazustand", "totfallen");
}

void fallIntoDeathZones(Clip& root) {
    Clip* world = levelWorld(root);
    Clip* hit = root.clipRef("charahit");
    if (!world || !hit || !fieldIs(&root, "standby", "nein")) return;
    for (const ClipPtr& c : world->children())
        if (dynamic_cast<DeathZone*>(c.get()) && Stage::overlaps(*hit, *c)) root.set("charazustand", "totfallen");
}

RespawnPoint::RespawnPoint(const RespawnDiff& diff)
    : LoopingTest(kRespawnCheck, frameSet({2, 3, 4, 5, 6, 7, 8})), diff_(diff) {}

// The last point touched wins; nothing but a restart clears it.
void RespawnPoint::check(Clip& root) {
    hideIfTestsInvisible(root, *this);
    if (!fieldIs(&root, "standby", "nein")) return;
    Clip* shadow = root.clipRef("schatten");
    if (!shadow || !Stage::overlaps(*shadow, *this)) return;
    root.set("respawnx", x());
    root.set("respawny", y() + diff_.yOffset);
}

void FallClip::setup() {
    onFrame(form_.gameOverFrame, [this] {
        if (Clip* root = levelRoot(*this))
            if (Clip* gameover = root->child("gameover")) gameover->play();
    });
    onFrame(kFallFrames, [this] { stop(); });
}

void registerFallingClasses(ClassRegistry& reg) {
    reg.add<LandZone>("hitTest_Land_156", {Need::minFrames(2)});
    reg.add<DeathZone>("hitTest_dead_157", {Need::minFrames(kZoneLoop), Need::child("hittot", kDeathCheck)});
    for (const RespawnDiff& d : kRespawnPoints) {
        RespawnDiff row = d;
        reg.add(d.className,
                ClassInfo{[row] { return std::make_shared<RespawnPoint>(row); }, {Need::minFrames(kZoneLoop)}});
    }
    for (const FallForm& form : kFalls) {
        FallForm row = form;
        reg.add(form.className,
                ClassInfo{[row] { return std::make_shared<FallClip>(row); }, {Need::minFrames(kFallFrames)}});
    }
}

}  // namespace wm::level
