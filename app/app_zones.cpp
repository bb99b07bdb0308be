// --show-zones: outlines of the invisible parts of a level (walls, stoppers, land and death
// zones, respawn points, interaction zones, watchers' sensors and sight, tutorial triggers,
// joystick zones) drawn over the game for level design. The game itself is unchanged.
#include "app/app_runner.h"
#include "objects/goals/control_lock.h"

namespace wm {

namespace {

struct OutlineRule {
    const char* className;    // a clip of this class ...
    const char* name;         // ... or of this instance name ...
    const char* namePrefix;   // ... or with an instance name starting so (unused ones are null)
    const char* colour;
};

const OutlineRule kRules[] = {
    {"linkswand_77", nullptr, nullptr, "#ff3030"},
    {"rechtswand_71", nullptr, nullptr, "#ff3030"},
    {"obenwand_73", nullptr, nullptr, "#ff3030"},
    {"untenwand_75", nullptr, nullptr, "#ff3030"},
    {"abstopper_oben_40", nullptr, nullptr, "#ff9a20"},
    {"rechtshit_41", nullptr, nullptr, "#ff9a20"},
    {"hittestuntendruber_43", nullptr, nullptr, "#ff9a20"},
    {"oben_hit_drüberspringen_42", nullptr, nullptr, "#ff9a20"},
    {"hitTest_Land_156", nullptr, nullptr, "#30d050"},
    {"hitTest_dead_157", nullptr, nullptr, "#202020"},
    {"respawn_point_155", nullptr, nullptr, "#3080ff"},
    {"respawn_point_127", nullptr, nullptr, "#3080ff"},
    {"erkennungs_sensor_112", nullptr, nullptr, "#b040ff"},
    {"detektor2_113", nullptr, nullptr, "#b040ff"},
    {nullptr, nullptr, "sichtweite", "#e070ff"},
    {nullptr, nullptr, "_sichtweite", "#e070ff"},
    {nullptr, "tut2", nullptr, "#20d0d0"},
    {nullptr, "tut5", nullptr, "#20d0d0"},
    {nullptr, "tut6", nullptr, "#20d0d0"},
    {nullptr, "tut7", nullptr, "#20d0d0"},
    {nullptr, "tut8", nullptr, "#20d0d0"},
    {nullptr, "tut9", nullptr, "#20d0d0"},
    {nullptr, "tut10", nullptr, "#20d0d0"},
    {"joystick_all_182", nullptr, nullptr, "#a0a0a0"},
};
const char* const kZoneColour = "#ffd020";   // every interaction zone
constexpr double kLine = 2;

const char* colourFor(const Clip& c) {
    if (dynamic_cast<const goals::InteractionZone*>(&c)) return kZoneColour;
    for (const OutlineRule& r : kRules) {
        if (r.className && c.className() == r.className) return r.colour;
        if (r.name && c.name() == r.name) return r.colour;
        if (r.namePrefix && c.name().rfind(r.namePrefix, 0) == 0) return r.colour;
    }
    return nullptr;
}

void collect(const Clip& c, std::vector<std::pair<Rect, const char*>>& out) {
    if (const char* colour = colourFor(c)) out.emplace_back(c.stageBounds(), colour);
    // The joystick's zones are its children; each is outlined, not only the whole.
    bool zones = c.className() == "joystick_all_182";
    for (const auto& child : c.children()) {
        if (zones) out.emplace_back(child->stageBounds(), "#c0c0c0");
        collect(*child, out);
    }
}

}  // namespace

void ZoneOverlay::append(const Clip& root, DrawList& list) {
    std::vector<std::pair<Rect, const char*>> found;
    collect(root, found);
    art_.clear();
    art_.reserve(found.size() * 4);   // the draw list points into it
    for (const auto& [r, colour] : found) {
        if (r.empty()) continue;
        const Rect edges[4] = {{r.x, r.y, r.w, kLine},
                               {r.x, r.y + r.h - kLine, r.w, kLine},
                               {r.x, r.y, kLine, r.h},
                               {r.x + r.w - kLine, r.y, kLine, r.h}};
        for (const Rect& e : edges) {
            Art a;
            a.kind = ArtKind::Rect;
            a.box = e;
            a.color = colour;
            art_.push_back(a);
            list.push_back({&art_.back(), &movie_, Matrix{}, 1});
        }
    }
}

}  // namespace wm
