#pragma once
// The game played through the keys or a pad only: their controls pressed and let go, and the
// shell's buttons reached by moving the visible focus onto them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "level_routes.h"

namespace wm::testing {

class KeysFixture : public LevelRoutes {
protected:
    // A control pressed and let go. On the pad the focus moves with the stick, pushed and let
    // back to the middle, as a thumb does.
    void press(const std::string& control) {
        const struct {
            const char* name;
            double x, y;
        } pushes[] = {{"left", -0.9, 0}, {"right", 0.9, 0}, {"up", 0, -0.9}, {"down", 0, 0.9}};
        for (const auto& p : pushes)
            if (hands == Hands::Pad && control == p.name) {
                padStick(p.x, p.y);
                tick();
                padStick(0, 0);
                tick();
                return;
            }
        button(true, control);
        tick();
        button(false, control);
        tick();
    }
    // A key by its own name, down and up.
    void pressKey(const std::string& name) {
        ReplayEvent ev;
        ev.kind = ReplayEvent::Kind::KeyDown;
        ev.name = name;
        game->handle(ev);
        tick();
        ev.kind = ReplayEvent::Kind::KeyUp;
        game->handle(ev);
        tick();
    }

    std::vector<Clip*> buttons() { return KeyControls::focusables(stage(), shell(), game->currentLevel()); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (Clip* c : buttons()) out.push_back(c->name());
        return out;
    }
    Clip* focusClip() { return game->controls().focused(); }
    bool offered(const Clip& target) {
        for (Clip* c : buttons())
            if (c == &target) return true;
        return false;
    }

    // Brings the focus onto `target` with the arrows and presses it with the use button. A map
    // button off the screen is scrolled to: an arrow with no button that way drags the map on.
    void pressButton(Clip& target, int limit = 40) {
        Clip* layer = find("map/maponly");
        for (int step = 0; focusClip() != &target; ++step) {
            ASSERT_LT(step, limit) << "the focus never came to " << target.path();
            if (!focusClip()) {
                // The first press only shows where the focus is.
                if (!buttons().empty()) press("use");
                else tick();
                continue;
            }
            Rect f = focusClip()->stageBounds(), t = target.stageBounds();
            double dx = (t.x + t.w / 2) - (f.x + f.w / 2), dy = (t.y + t.h / 2) - (f.y + f.h / 2);
            bool across = offered(target) && std::abs(dx) > std::abs(dy);
            press(across ? (dx > 0 ? "right" : "left") : (dy > 0 ? "down" : "up"));
            if (!focusClip() && layer) {
                // The map was dragged: it glides to its next snap point.
                double y = layer->y();
                for (int still = 0, waited = 0; still < 5; ++still, ++waited) {
                    ASSERT_LT(waited, 300) << "the map never came to rest";
                    tick();
                    if (layer->y() != y || stage().pointerIsDown()) still = -1, y = layer->y();
                }
            }
        }
        press("use");
    }
    // The button of the screen's named `name` (the first in reading order).
    Clip& shown(const std::string& name) {
        for (Clip* c : buttons())
            if (c->name() == name) return *c;
        ADD_FAILURE() << "no button " << name << " shows";
        throw std::runtime_error("no button " + name);
    }
};

}  // namespace wm::testing
