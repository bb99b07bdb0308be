#pragma once
// Whether a level in play can still be won, whatever was done in it: each feeding objective has
// enough of what it eats left in play, a rock or tree still standing has its pickaxe, the goals'
// zones and the letter's recipient are there, and every object the goals need lies where the
// character can walk to now (not lost out of the world, nor in a wall). Objects only ever lie
// where the character has been or where they lay at the start, so a wall that is still to go
// (the pass, the barrier) never stands between the character and one it needs. The soak asks
// after its level runs; tests/winnable_test.cpp keeps it honest on the real levels.
//
// Where the character can walk is found on a grid of shadow positions from where the shadow
// stands: a position is shut when the character's wall stopper there would overlap a wall, and
// open otherwise, chasms included (they are jumped, or bridged later); one can stand only where
// no death zone lies, or a land zone does. Walls and zones that left play are far away (an
// obstacle moves them 5000 px down, an eaten object goes 2000 px up), outside the band of rows
// the grid covers around the shadow.
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/app_runner.h"
#include "level/falling.h"
#include "level/walls.h"
#include "objects/carrying/feeding.h"
#include "objects/goals/obstacles.h"
#include "runtime/clip.h"

namespace wm::winnable {

// Farther than this above or below the shadow, a clip has left play.
inline constexpr double kInPlayBand = 1500;
inline constexpr double kCell = 10;

class WalkableGround {
public:
    // The ground of `world` (the level's clip `app`) as seen from the shadow and its stopper.
    WalkableGround(const Clip& world, const Clip& shadow, const Clip* stopper) : world_(world) {
        shadowX_ = shadow.x();
        shadowY_ = shadow.y();
        // The shadow's box around its position: what the hit tests of objects and zones meet.
        extents(shadow, hitL_, hitR_, hitT_, hitB_);
        // The stopper follows the shadow; its box around its own position.
        extents(stopper ? *stopper : shadow, stopL_, stopR_, stopT_, stopB_);
        collect(world);
        // The grid spans the walls in play, and the shadow, with a margin.
        double x0 = shadowX_, x1 = shadowX_, y0 = shadowY_, y1 = shadowY_;
        for (const Rect& w : walls_) {
            x0 = std::min(x0, w.x), x1 = std::max(x1, w.x + w.w);
            y0 = std::min(y0, w.y), y1 = std::max(y1, w.y + w.h);
        }
        x0_ = x0 - 200, y0_ = y0 - 200;
        cols_ = static_cast<int>((x1 + 200 - x0_) / kCell) + 1;
        rows_ = static_cast<int>((y1 + 200 - y0_) / kCell) + 1;
        flood();
    }

    // Whether the character can come to stand where its shadow's box meets `box` (world
    // coordinates): an object's box to pick it up, a zone's to be offered its button.
    bool reaches(const Rect& box) const {
        int c0 = col(box.x - hitR_), c1 = col(box.x + box.w + hitL_);
        int r0 = row(box.y - hitB_), r1 = row(box.y + box.h + hitT_);
        for (int r = std::max(r0, 0); r <= std::min(r1, rows_ - 1); ++r)
            for (int c = std::max(c0, 0); c <= std::min(c1, cols_ - 1); ++c)
                if (reached_[index(c, r)] && standable(centre(c, r))) return true;
        return false;
    }
    bool inPlay(const Clip& c) const { return std::abs(c.boundsIn(&world_).y - shadowY_) < kInPlayBand; }
    // Whether the shadow itself found open ground to start from.
    bool started() const { return started_; }

private:
    struct P {
        double x, y;
    };
    int col(double x) const { return static_cast<int>(std::floor((x - x0_) / kCell)); }
    int row(double y) const { return static_cast<int>(std::floor((y - y0_) / kCell)); }
    std::size_t index(int c, int r) const { return static_cast<std::size_t>(r) * cols_ + c; }
    P centre(int c, int r) const { return {x0_ + (c + 0.5) * kCell, y0_ + (r + 0.5) * kCell}; }

    // How far a clip's box reaches left, right, up and down of its position; none while it
    // draws nothing there (a figure between frames), so that it counts as a point.
    void extents(const Clip& c, double& l, double& r, double& t, double& b) const {
        Rect box = c.boundsIn(&world_);
        if (box.empty() || !box.contains(c.x(), c.y())) {
            l = r = t = b = 0;
            return;
        }
        l = c.x() - box.x, r = box.x + box.w - c.x(), t = c.y() - box.y, b = box.y + box.h - c.y();
    }

    void collect(const Clip& c) {
        for (const ClipPtr& k : c.children()) {
            if (!k || !k->alive()) continue;
            Rect b = k->boundsIn(&world_);
            bool near = std::abs(b.y - shadowY_) < kInPlayBand;
            if (dynamic_cast<const level::Wall*>(k.get())) {
                if (near) walls_.push_back(b);
            } else if (dynamic_cast<const level::DeathZone*>(k.get())) {
                if (near) deaths_.push_back(b);
            } else if (dynamic_cast<const level::LandZone*>(k.get())) {
                if (near) lands_.push_back(b);
            } else {
                collect(*k);
            }
        }
    }
    bool shut(P p) const {
        for (const Rect& w : walls_)
            if (p.x + stopR_ > w.x && p.x - stopL_ < w.x + w.w && p.y + stopB_ > w.y && p.y - stopT_ < w.y + w.h)
                return true;
        return false;
    }
    bool standable(P p) const {
        auto in = [&](const std::vector<Rect>& rs) {
            return std::any_of(rs.begin(), rs.end(), [&](const Rect& r) { return r.contains(p.x, p.y); });
        };
        return !in(deaths_) || in(lands_);
    }
    void flood() {
        std::vector<char> open(static_cast<std::size_t>(cols_) * rows_);
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < cols_; ++c) open[index(c, r)] = !shut(centre(c, r));
        reached_.assign(open.size(), 0);
        // A shadow being pushed out of a wall starts from the nearest open cell.
        int sc = col(shadowX_), sr = row(shadowY_);
        std::deque<std::pair<int, int>> todo;
        for (int d = 0; d <= 8 && todo.empty(); ++d)
            for (int r = sr - d; r <= sr + d; ++r)
                for (int c = sc - d; c <= sc + d; ++c)
                    if (todo.empty() && c >= 0 && r >= 0 && c < cols_ && r < rows_ && open[index(c, r)]) {
                        reached_[index(c, r)] = 1;
                        todo.emplace_back(c, r);
                    }
        started_ = !todo.empty();
        while (!todo.empty()) {
            auto [c, r] = todo.front();
            todo.pop_front();
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : steps) {
                int nc = c + s[0], nr = r + s[1];
                if (nc < 0 || nr < 0 || nc >= cols_ || nr >= rows_) continue;
                std::size_t i = index(nc, nr);
                if (!open[i] || reached_[i]) continue;
                reached_[i] = 1;
                todo.emplace_back(nc, nr);
            }
        }
    }

    const Clip& world_;
    double shadowX_, shadowY_;
    double hitL_, hitR_, hitT_, hitB_, stopL_, stopR_, stopT_, stopB_;
    std::vector<Rect> walls_, deaths_, lands_;
    double x0_ = 0, y0_ = 0;
    int cols_ = 0, rows_ = 0;
    std::vector<char> reached_;
    bool started_ = false;
};

// What keeps the level `level` (a level root in play) from being won, one line each; empty while
// it can still be won.
inline std::vector<std::string> blockers(const Clip& level) {
    std::vector<std::string> out;
    const Clip* cam = level.child("appcam");
    const Clip* world = cam ? cam->child("app") : nullptr;
    const Clip* shadow = level.clipRef("schatten");
    if (!world || !shadow) return {"the level has no world or no character"};
    const WalkableGround ground(*world, *shadow, level.clipRef("abstopper"));
    if (!ground.started()) out.push_back("the character stands shut in a wall");
    const bool holding = level.str("charatraegt") != "nichts" && !level.str("charatraegt").empty();

    // A carryable still in play, and whether it is in the hands or lies where it can be picked up.
    auto inPlay = [&](const Clip* wrapper) {
        const Clip* object = wrapper ? wrapper->child("objekt") : nullptr;
        return object && object->alive() && ground.inPlay(*wrapper);
    };
    auto usable = [&](const Clip& wrapper) {
        const Clip* object = wrapper.child("objekt");
        if (holding && object && object->str("objektzustand") == "wirdgetragen") return true;
        return ground.reaches(wrapper.boundsIn(world));
    };
    auto where = [&](const Clip& c) {
        Rect b = c.boundsIn(world);
        return "(" + std::to_string(static_cast<long>(c.x())) + ", " + std::to_string(static_cast<long>(c.y())) +
               ", box " + std::to_string(static_cast<long>(b.x)) + ".." + std::to_string(static_cast<long>(b.x + b.w)) +
               " x " + std::to_string(static_cast<long>(b.y)) + ".." + std::to_string(static_cast<long>(b.y + b.h)) + ")";
    };
    // A goal's zone may lie beyond a wall that goes only once the goals before it are done (the
    // pass, the barrier), so it must be in play, not in reach now.
    auto zoneInPlay = [&](const Clip& owner, const char* zoneName, const std::string& what) {
        const Clip* zone = owner.child(zoneName);
        if (!zone || !ground.inPlay(*zone)) out.push_back(what + " is gone");
    };

    for (const ClipPtr& k : world->children()) {
        if (!k || !k->alive()) continue;
        if (auto wants = carrying::feedingWants(*k); wants && wants->remaining > 0) {
            int left = 0;
            for (const std::string& name : wants->carryables) {
                const Clip* wrapper = world->child(name);
                if (!inPlay(wrapper)) continue;
                ++left;
                if (!usable(*wrapper)) out.push_back(name + " (for " + k->name() + ") cannot be reached " + where(*wrapper));
            }
            if (left < wants->remaining)
                out.push_back(k->name() + " waits for " + std::to_string(wants->remaining) + " more, only " +
                              std::to_string(left) + " left in play");
            zoneInPlay(*k, "schwein_interaktion", k->name() + "'s feeding zone");
        }
        if (const char* tool = goals::clearedBy(*k)) {
            bool found = false;
            for (const ClipPtr& w : world->children())
                if (w && w->alive() && w->str("getragenesobjekt") == tool && inPlay(w.get())) {
                    found = true;
                    if (!usable(*w)) out.push_back(w->name() + " (to clear " + k->name() + ") cannot be reached " + where(*w));
                }
            if (!found) out.push_back(k->name() + " stands in the way and nothing left in play clears it");
            zoneInPlay(*k, "interact", k->name() + "'s strike zone");
        }
    }
    if (level.str("brief") != "ausgeliefert") {
        const Clip* recipient = world->child("empfanger");
        if (!recipient || !ground.inPlay(*recipient)) out.push_back("the recipient is gone");
        else zoneInPlay(*recipient, "brief_interaktion", "the recipient's hand-over");
    }
    return out;
}

// The sequences that take the controls away and wait on their card for the continue button: a
// fall's game over, and a capture.
inline constexpr const char* kCards[] = {"gameover", "erwischt"};

// A level with nothing on its way somewhere else: the character on its feet (not falling, caught
// or in the air, when what it carried is sent back), no game over or capture under way (each at
// rest on its first frame) and the level not on its way out. An open menu or a look through the
// telescope moves nothing, so it may stay open.
inline bool settled(const Clip& level) {
    for (const char* name : kCards)
        if (const Clip* card = level.child(name); card && (card->isPlaying() || card->currentFrame() != 1)) return false;
    const std::string& state = level.str("charazustand");
    return level.str("charaspringen") != "ja" && (state == "anland" || state == "tragen") && level.str("standby") != "ja";
}

// Whether a game over or capture has stopped on its card, waiting for the continue button.
inline bool cardWaiting(const Clip& level) {
    for (const char* name : kCards)
        if (const Clip* card = level.child(name); card && !card->isPlaying() && card->currentFrame() != 1) return true;
    return false;
}

// Lets the running level come to rest for a judgement, ticking it with `step` at most `limit`
// times. A card waiting for its continue button is pressed on with the use key, as a player
// would: what the fall or capture took from the hands (wood in the river) lies where it fell
// until then, and only "go on" puts it back beside the character. Returns the level once it has
// settled; null when no level runs or it did not settle.
inline Clip* settle(Game& game, const std::function<void()>& step, int limit) {
    for (int t = 0;; ++t) {
        Clip* level = game.currentLevel();
        if (!level) return nullptr;
        if (settled(*level)) return level;
        if (t >= limit) return nullptr;
        if (cardWaiting(*level)) {
            ReplayEvent key;
            key.kind = ReplayEvent::Kind::KeyDown;
            key.name = "e";
            game.handle(key);
            step();
            key.kind = ReplayEvent::Kind::KeyUp;
            game.handle(key);
            t += 1;
        }
        step();
    }
}

}  // namespace wm::winnable
