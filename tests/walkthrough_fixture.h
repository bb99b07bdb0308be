#pragma once
// Playing a real level of the shipped content from start to finish: the whole game on a
// headless stage, started straight in a level, driven only by pointer input on the level's own
// controls (the joystick look, the jump button, the buttons that show), with the level state
// read back to see where the character got to.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace wm::testing {

// Stick offsets from the look's middle that land the knob in each direction zone.
struct Stick {
    const char* direction;
    double dx, dy;
};
inline constexpr Stick kRight{"rechts", 90, 0};
inline constexpr Stick kLeft{"links", -90, 0};
inline constexpr Stick kUp{"oben", 0, -90};
inline constexpr Stick kDown{"unten", 0, 90};

class Walkthrough : public GameFixture {
protected:
    // Boots the game straight into `name`, waits out the intro flight and closes the help
    // overlay the tutorial opens on arrival.
    void enterLevel(const std::string& name) {
        levelName = name;
        boot();
        ASSERT_TRUE(game->startInLevel(name)) << name;
        until([&] { return shell().clipRef(name + "_mc") != nullptr; }, 100, "the level to load");
        until([&] { return controlsFree(); }, 600, "the intro flight to hand over the controls");
        closeHelp();
    }

    // Closes the help overlay with its close button if it is open (the tutorial opens it on
    // arrival); it shows its pages on frames 2-7. Keys and pads close it with Escape / Start.
    void closeHelp() {
        Clip* help = find("tutorial");
        auto open = [help] { return help->currentFrame() >= 2 && help->currentFrame() <= 7; };
        if (help && open() && hands != Hands::Pointer) {
            until([&] { return pointOn(*help->child("close_btn")).has_value(); }, 60, "the help overlay's close button");
            button(true, "menu");
            tick();
            button(false, "menu");
            until([&] { return !open(); }, 200, "the help overlay to close");
        } else if (help && open()) {
            Clip* close = help->child("close_btn");
            ASSERT_NE(close, nullptr);
            until([&] { return pointOn(*close).has_value(); }, 60, "the help overlay's close button");
            tap(*close);
            until([&] { return !open(); }, 200, "the help overlay to close");
        }
    }

    Clip& level() { return *shell().clipRef(levelName + "_mc"); }
    // A clip by its path of instance names below the level root ("appcam/app/chara").
    Clip& at(const std::string& path) {
        Clip* c = level().descendant(path);
        if (!c) throw std::runtime_error("no clip at " + path);
        return *c;
    }
    const std::string& state(const char* field) { return level().str(field); }
    Clip& chara() { return *level().clipRef("chara"); }
    Clip& shadow() { return *level().clipRef("schatten"); }

    bool controlsFree() {
        Clip* lock = level().child("controlverbot");
        Clip* look = level().child("joysticklook");
        return lock && look && lock->currentLabel() == "aus" && look->visible();
    }

    // Which hands play: a finger on the on-screen controls, the keyboard, or a gamepad.
    enum class Hands { Pointer, Keys, Pad };
    Hands hands = Hands::Pointer;
    // A control of the keys' and pads' own ("left", "right", "up", "down", "jump", "use",
    // "menu") goes down or up on the hands in use, through the replay's events.
    void button(bool down, const std::string& control) {
        static const std::map<std::string, std::pair<const char*, const char*>> names = {
            {"left", {"left", "dpleft"}}, {"right", {"right", "dpright"}}, {"up", {"up", "dpup"}},
            {"down", {"down", "dpdown"}}, {"jump", {"space", "a"}},         {"use", {"e", "x"}},
            {"menu", {"escape", "start"}}};
        ReplayEvent ev;
        bool pad = hands == Hands::Pad;
        ev.kind = pad ? (down ? ReplayEvent::Kind::PadDown : ReplayEvent::Kind::PadUp)
                      : (down ? ReplayEvent::Kind::KeyDown : ReplayEvent::Kind::KeyUp);
        ev.name = pad ? names.at(control).second : names.at(control).first;
        game->handle(ev);
    }
    void padStick(double x, double y) {
        for (auto [axis, v] : {std::pair{"leftx", x}, std::pair{"lefty", y}}) {
            ReplayEvent ev;
            ev.kind = ReplayEvent::Kind::PadAxis;
            ev.name = axis;
            ev.x = v;
            game->handle(ev);
        }
    }
    // Keys and pads press what a finger would tap with the use key / X: the level's showing
    // interaction button or the carried object. `target` must be what the key reaches.
    void tap(Clip& target) {
        if (hands == Hands::Pointer) return GameFixture::tap(target);
        Clip* reached = KeyControls::useTarget(stage(), level());
        if (!reached || !target.contains(reached)) {
            ADD_FAILURE() << "the use key does not reach " << target.path();
            throw std::runtime_error("the use key does not reach " + target.path());
        }
        button(true, "use");
        tick(2);
        button(false, "use");
        tick();
    }

    // Where the finger goes down on the joystick: the look's middle.
    Point stickCentre() {
        return at("joysticklook").localToStage({0, 0});
    }
    static const char* control(const Stick& s) {
        return s.dx > 0 ? "right" : s.dx < 0 ? "left" : s.dy < 0 ? "up" : "down";
    }
    void pressStick(const Stick& s) {
        if (hands == Hands::Keys) {
            button(true, control(s));
            return tick(3);
        }
        if (hands == Hands::Pad) {
            // Most of the way over, as a thumb pushes a stick.
            padStick(s.dx / 100.0, s.dy / 100.0);
            return tick(3);
        }
        Point c = stickCentre();
        stage().pointerDown(c.x, c.y);
        tick();
        stage().pointerMove(c.x + s.dx / 2, c.y + s.dy / 2);
        tick();
        stage().pointerMove(c.x + s.dx, c.y + s.dy);
        tick();
    }
    void releaseStick(const Stick& s) {
        Point c = stickCentre();
        if (hands == Hands::Keys) button(false, control(s));
        else if (hands == Hands::Pad) padStick(0, 0);
        else stage().pointerUp(c.x + s.dx, c.y + s.dy);
        // The stand trigger stops the walk a tick after the release.
        tick(3);
    }
    // Holds the stick one way for `ticks` ticks.
    void walk(const Stick& s, int ticks) {
        pressStick(s);
        tick(ticks);
        releaseStick(s);
    }
    // Holds the stick one way until `done` holds (fails after `limit` ticks).
    void walkUntil(const Stick& s, const std::function<bool()>& done, int limit, const std::string& what) {
        pressStick(s);
        until(done, limit, what);
        releaseStick(s);
    }

    // Holds the jump button for `held` ticks, lets go on it and waits for the landing.
    void jump(int held) {
        Clip& spring = at("steuerungoben");
        auto p = pointOn(spring);
        ASSERT_TRUE(p) << "the jump button cannot be pressed";
        if (hands == Hands::Pointer) {
            stage().pointerDown(p->x, p->y);
            tick(held);
            stage().pointerUp(p->x, p->y);
        } else {
            button(true, "jump");
            tick(held);
            button(false, "jump");
        }
        until([&] { return state("charaspringen") == "ja"; }, 10, "the take-off");
        until([&] { return state("charaspringen") == "nein" && state("charabewegung") == "stehen"; }, 80,
              "the landing");
    }

    // What the engine and the level code logged about content that did not fit them: a frame
    // or label a clip lacks, a clip the code looked for and did not find.
    std::vector<std::string> complaints() const {
        std::vector<std::string> found;
        for (const std::string& l : log.lines())
            if (l.rfind("unknown ", 0) == 0 || l.find(" is outside ") != std::string::npos ||
                l.find(": no ") != std::string::npos || l.rfind("jump loop", 0) == 0)
                found.push_back(l);
        return found;
    }

    std::string levelName;
};

}  // namespace wm::testing
