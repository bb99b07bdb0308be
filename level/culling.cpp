#include "level/culling.h"

#include <map>

#include "level/level_api.h"
#include "level/walls.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

constexpr unsigned kEvenOfTen = frameSet({2, 4, 6, 8, 10});
constexpr unsigned kEvenOfFour = frameSet({2, 4});

// The scenery that does nothing but switch its form by the plop rule.
const CullDiff kScenery[] = {
    // class               level         factor  part      check loop  standby stops                   to 3   telescope
    {"hills2_28",          "map5",       4,      "hills",  1,    10,   kEvenOfTen,                     true,  true},
    {"hills2_28",          "map4",       2,      "hills",  1,    10,   kEvenOfTen,                     true,  true},
    {"hills3_25",          "map5",       3,      "hills",  1,    10,   kEvenOfTen,                     true,  false},
    {"hills4_27",          "map5",       2,      "hills",  1,    10,   kEvenOfTen,                     true,  false},
    {"hills4_28",          "map3",       2.5,    "hills",  1,    10,   kEvenOfTen,                     true,  false},
    {"landmasse_23",       "map5",       3.5,    "objekt", 1,    10,   kEvenOfTen,                     true,  false},
    {"felswand_90",        "mountains1", 2,      "objekt", 1,    10,   kEvenOfTen,                     true,  false},
    {"wandunten_berge_92", "mountains1", 2.5,    "objekt", 1,    10,   kEvenOfTen,                     true,  false},
    {"wall_gros_79",       "mountains1", 2.5,    "objekt", 7,    10,   kEvenOfTen,                     true,  false},
    {"brücke_37",          "mountains1", 1.5,    "objekt", 7,    10,   frameSet({1, 3, 5, 8, 10}),     true,  false},
    {"steinbrücke_34",     "map4",       2,      "objekt", 6,    9,    frameSet({1, 3, 5, 7, 9}),      true,  false},
    {"felswand2_32",       "map4",       2,      "objekt", 1,    4,    kEvenOfFour,                    true,  false},
    {"kleiner_stein_32",   "map5",       1,      "objekt", 1,    4,    kEvenOfFour,                    true,  false},
    {"baum_center_30",     "map5",       1,      "objekt", 1,    4,    kEvenOfFour,                    false, false},
    {"rock_36",            "map5",       1,      "stone",  1,    4,    kEvenOfFour,                    false, false},
    {"test_rocks_36",      "tutorial",   1.5,    "stone",  1,    4,    kEvenOfFour,                    false, false},
};

// The level a symbol belongs to: its movie's base name ("map4" for "map4.json").
std::string levelOf(const Clip& c) {
    const Symbol* s = c.symbol();
    if (!s || !s->movie) return {};
    std::string f = s->movie->file;
    const std::string ext = ".json";
    if (f.size() > ext.size() && f.compare(f.size() - ext.size(), ext.size(), ext) == 0) f.resize(f.size() - ext.size());
    return f;
}

const CullDiff& pickRow(const std::vector<CullDiff>& rows, const std::string& level) {
    for (const CullDiff& r : rows)
        if (level == r.level) return r;
    // Other levels may place the last level's scenery too.
    for (const CullDiff& r : rows)
        if (std::string(r.level) == "map5") return r;
    return rows.front();
}

}  // namespace

Clip* worldChild(Clip& c) {
    Clip* world = levelWorld(c);
    if (!world) return nullptr;
    for (Clip* p = &c; p; p = p->parent())
        if (p->parent() == world) return p;
    return nullptr;
}

void CulledScenery::setup() {
    row_ = pickRow(rows_, levelOf(*this));
    // A loop that goes on past its check frame would test only on its first pass.
    if (int from = row_.loopLabel ? labelFrame(row_.loopLabel) : row_.loopBack; from > row_.checkFrame)
        stage().log().write((symbol() ? symbol()->name : name()) + ": its loop goes on from frame " +
                            std::to_string(from) + ", after its check frame " + std::to_string(row_.checkFrame));
    // Frames past the loop are not part of it; a loop that goes on from elsewhere than frame 1
    // jumps there from its last frame.
    const bool jumpsBack = row_.loopLabel || row_.loopBack != 1 || totalFrames() > row_.loop;
    for (int f = 1; f <= totalFrames(); ++f) {
        const bool stops = inFrameSet(row_.standbyStops, f);
        const bool loopEnd = f == row_.loop && jumpsBack;
        if (f == row_.checkFrame) {
            onFrame(f, [this] { check(); });
        } else if (stops || loopEnd) {
            onFrame(f, [this, stops, loopEnd] {
                if (stops && fieldIs(levelRoot(*this), "standby", "ja")) {
                    stop();
                } else if (loopEnd) {
                    if (row_.loopLabel) gotoAndPlay(row_.loopLabel);
                    else gotoAndPlay(row_.loopBack);
                }
            });
        }
    }
}

Clip* CulledScenery::centre() { return worldChild(*this); }

void CulledScenery::check() {
    Clip* root = levelRoot(*this);
    Clip* ref = centre();
    if (!root || !ref) return;
    const bool leaving = fieldIs(root, "standby", "ja");
    if (leaving) {
        if (row_.toFrame3)
            gotoAndStop(3);
        else
            stop();
    }
    // The test still runs on the pass that saw the level being left.
    bool full = (row_.telescope && fieldIs(root, "durchfernrohrkucken", "ja")) ||
                shadowInPlopBox(*root, ref->x(), ref->y(), row_.factor);
    cull(*root, full, leaving);
}

void CulledScenery::cull(Clip& /*root*/, bool full, bool /*leaving*/) {
    if (row_.form == CullForm::Visibility) {
        setVisible(full);
        return;
    }
    for (const char* path : {row_.part, row_.part2}) {
        Clip* part = path ? descendant(path) : nullptr;
        if (!part) continue;
        if (full)
            part->gotoAndStop(1);
        else if (row_.form == CullForm::PlopLabel)
            part->gotoAndStop("plop");
        else
            part->gotoAndStop(2);
    }
}

std::vector<Need> culledNeeds(const CullDiff& row) {
    std::vector<Need> needs{Need::minFrames(row.loop)};
    // A part inside the clip is the clip's own content; one beside it is its holder's.
    for (const char* path : {row.part, row.part2})
        if (path && row.form != CullForm::Visibility && std::string(path).find('/') == std::string::npos)
            needs.push_back(Need::child(path, row.checkFrame));
    if (row.loopLabel) needs.push_back(Need::label(row.loopLabel));
    return needs;
}

void CulledPart::setup() {
    onFrame(1, [this] {
        setInput(false);
        stop();
    });
}

void registerCullingClasses(ClassRegistry& reg) {
    std::map<std::string, std::vector<CullDiff>> byClass;
    for (const CullDiff& d : kScenery) byClass[d.className].push_back(d);
    for (auto& [name, rows] : byClass) {
        // A class's rows share their timeline; only the factor and the telescope rule differ.
        reg.add(name, ClassInfo{[rows = rows] { return std::make_shared<CulledScenery>(rows); },
                                culledNeeds(rows.front())});
    }
    reg.add<CulledPart>("Objekt_44", {Need::minFrames(2)});
}

}  // namespace wm::level
