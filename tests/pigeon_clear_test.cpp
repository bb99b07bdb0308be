// Nothing the player must see or tap lies under the guide pigeon, its branch or its bubble: each
// level's way walked through, tick by tick, keeps every watcher and its sight, the recipient,
// the buttons, the wish bubbles and the hints clear of where the pigeon's corner is drawn.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

// Is the clip drawn at all: shown, and not faded out, with everything above it?
bool drawn(const Clip& c) {
    for (const Clip* p = &c; p; p = p->parent())
        if (!p->visible() || p->alpha() <= 0) return false;
    return true;
}

// What a player must see or tap in a level's world: the watchers and their sights, the
// recipient's figure and letter bubble, the buttons, the wish bubbles, the hints.
bool mustBeSeen(const Clip& c) {
    const std::string& n = c.name();
    const Clip* p = c.parent();
    return c.className() == "enemy_98" || n.find("sichtweite") != std::string::npos || n == "brief_blase" ||
           (p && p->name() == "empfanger" && (n == "figur" || n == "chara")) || n == "interaktion" ||
           n == "wunsch" || n == "blase";
}

// Once the letter is handed over, the recipient has nothing more the player must see.
void gather(const Clip& c, std::vector<const Clip*>& out, bool delivered) {
    if (!c.visible() || c.alpha() <= 0) return;
    if (delivered && c.name() == "empfanger") return;
    if (mustBeSeen(c)) {
        out.push_back(&c);
        return;
    }
    for (const ClipPtr& child : c.children()) gather(*child, out, delivered);
}

class PigeonClear : public LevelRoutes {
protected:
    // From now on every tick checks the pigeon's corner against what must be seen.
    void watch() {
        afterTick = [this] {
            Clip* level = game->currentLevel();
            Clip* tips = level ? level->child("tutorial") : nullptr;
            Clip* world = level ? level->descendant("appcam/app") : nullptr;
            if (!tips || !world || reported > 5) return;
            std::vector<const Clip*> corner;
            for (const char* part : {"ast", "taube", "blase", "txt_blase"})
                if (Clip* c = tips->child(part); c && drawn(*c) && !c->stageBounds().empty()) corner.push_back(c);
            std::vector<const Clip*> seen;
            gather(*world, seen, level->str("brief") == "ausgeliefert");
            for (const Clip* s : seen)
                for (const Clip* c : corner)
                    if (s->stageBounds().intersects(c->stageBounds())) {
                        ADD_FAILURE() << "tick " << stage().tickCount() << ": " << s->path() << " lies under the pigeon's "
                                      << c->name();
                        ++reported;
                    }
        };
    }
    void TearDown() override {
        afterTick = nullptr;
        LevelRoutes::TearDown();
    }
    int reported = 0;
};

TEST_F(PigeonClear, TheTutorial) {
    enterLevel("tutorial");
    watch();
    tutorialRoute();
    ASSERT_FALSE(HasFatalFailure());
    tap(handOverButton());
    tick(120);
}

TEST_F(PigeonClear, TheMountainPastures) {
    enterWithScore("mountains1", 2);
    watch();
    mountains1Route();
}

TEST_F(PigeonClear, TheRiverWoods) {
    enterWithScore("map3", 3);
    watch();
    map3Route();
}

TEST_F(PigeonClear, TheFrozenHeights) {
    enterWithScore("map4", 4);
    watch();
    map4Route();
}

TEST_F(PigeonClear, TheWatchersLand) {
    enterWithScore("map5", 5);
    watch();
    map5Route();
}

}  // namespace
