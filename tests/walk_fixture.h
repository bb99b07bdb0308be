#pragma once
// A small level for the joystick, jumping and lock tests: a level root with the joystick's four
// clips, the jump button with its charge and hide clips, the control lock, and a world with the
// character (figure, standing figure, jump clip, a carrying figure), its shadow and the dust.
// The look and the zone clip sit at (200, 560); the jump button at (1100, 600).
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "level/level_api.h"
#include "level/level_root.h"
#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace walktest {

inline const char* kLevelMovie = R"({
  "fps": 30,
  "root": "level_map4",
  "symbols": {
    "level_map4": {
      "class": "level_map4", "frames": 5,
      "children": [
        { "name": "appcam", "symbol": "cam", "frames": [1, 4] },
        { "name": "joystickrand", "symbol": "zones", "frames": [1, 4], "x": 200, "y": 560 },
        { "name": "joystick", "symbol": "knob", "frames": [1, 4], "x": 200, "y": 560 },
        { "name": "joysticklook", "symbol": "look", "frames": [1, 4], "x": 200, "y": 560 },
        { "name": "steheninitiieren", "symbol": "trigger", "frames": [1, 4] },
        { "name": "steuerungoben", "symbol": "jumpbutton", "frames": [1, 4], "x": 1100, "y": 600 },
        { "name": "sprungbtn_weg", "symbol": "jumphide", "frames": [1, 4], "x": 1100, "y": 600 },
        { "name": "controlverbot", "symbol": "lock", "frames": [1, 4] }
      ]
    },
    "cam": {
      "art": [ { "rect": "#88aa66", "box": [-2000, -2000, 6000, 6000] } ],
      "children": [ { "name": "app", "symbol": "world" } ]
    },
    "world": {
      "input": false,
      "children": [
        { "name": "schatten", "symbol": "shadow", "x": 400, "y": 500 },
        { "name": "abstopper", "symbol": "stopper", "x": 400, "y": 500 },
        { "name": "staub", "symbol": "dust", "x": 0, "y": 0 },
        { "name": "chara", "symbol": "chara", "x": 400, "y": 500 },
        { "name": "kamera", "symbol": "marker", "x": 640, "y": 360 },
        { "name": "kameraziel", "symbol": "marker", "x": 640, "y": 360 }
      ]
    },
    "marker": { "input": false },
    "shadow": {
      "frames": 2, "labels": { "springen": 1, "stehen": 2 }, "input": false,
      "art": [ { "ellipse": "#00000040", "box": [-40, -10, 80, 20] } ]
    },
    "stopper": { "input": false, "art": [ { "rect": "#00000000", "box": [-20, -8, 40, 16] } ] },
    "dust": {
      "frames": 8, "input": false,
      "labels": { "links": 1, "rechts": 2, "oben": 3, "unten": 4,
                  "obenrechts": 5, "obenlinks": 6, "untenlinks": 7, "untenrechts": 8 },
      "children": [ { "name": "pfeil", "symbol": "puff" }, { "name": "wolke", "symbol": "puff" } ]
    },
    "puff": { "frames": 5 },
    "chara": {
      "class": "character_120", "frames": 6,
      "labels": { "anland": 1, "tragen": 2, "standby": 6 },
      "children": [
        { "name": "figur", "symbol": "figure", "frames": [1, 1] },
        { "name": "figur", "symbol": "carry_figure", "frames": [2, 2] }
      ]
    },
    "figure": {
      "class": "hauptcharacter_121", "frames": 4,
      "labels": { "stehen": 1, "laufen": 2, "springen": 3, "totfallen": 4 },
      "children": [
        { "name": "stand", "symbol": "stand", "frames": [1, 1] },
        { "name": "sprung", "symbol": "jump", "frames": [3, 3] }
      ]
    },
    "stand": {
      "class": "chara_stand_anland_122", "frames": 40, "labels": { "sprungansatz": 35 },
      "art": [ { "rect": "#aa4444", "box": [-20, -100, 40, 100] } ],
      "children": [ { "name": "body", "symbol": "body" } ]
    },
    "body": { "class": "chara_body_125", "art": [ { "rect": "#4444aa", "box": [-15, -80, 30, 40] } ] },
    "jump": { "class": "springen_animation_136", "frames": 60 },
    "carry_figure": {
      "frames": 4, "labels": { "stehen": 1, "laufen": 2, "springen": 3, "totfallen": 4 },
      "children": [ { "name": "objekt", "symbol": "holder" } ]
    },
    "holder": { "children": [ { "name": "objekt", "symbol": "carried" } ] },
    "carried": { "frames": 3, "labels": { "nichts": 1, "apfelgelb": 2, "holz": 3 } },

    "zones": {
      "class": "joystick_all_182",
      "children": [
        { "name": "nichts", "symbol": "zone_centre" },
        { "name": "randlinks", "symbol": "zone_side", "x": -90 },
        { "name": "randrechts", "symbol": "zone_side", "x": 90 },
        { "name": "randoben", "symbol": "zone_end", "y": -90 },
        { "name": "randunten", "symbol": "zone_end", "y": 90 },
        { "name": "randobenrechts", "symbol": "zone_corner", "x": 90, "y": -90 },
        { "name": "randobenlinks", "symbol": "zone_corner", "x": -90, "y": -90 },
        { "name": "randuntenlinks", "symbol": "zone_corner", "x": -90, "y": 90 },
        { "name": "randuntenrechts", "symbol": "zone_corner", "x": 90, "y": 90 }
      ]
    },
    "zone_centre": { "art": [ { "rect": "#ffffff30", "box": [-30, -30, 60, 60] } ] },
    "zone_side": { "art": [ { "rect": "#ffffff30", "box": [-60, -30, 120, 60] } ] },
    "zone_end": { "art": [ { "rect": "#ffffff30", "box": [-30, -60, 60, 120] } ] },
    "zone_corner": { "art": [ { "rect": "#ffffff30", "box": [-60, -60, 120, 120] } ] },
    "knob": { "class": "joystick_187", "art": [ { "ellipse": "#ffffff", "box": [-5, -5, 10, 10] } ] },
    "look": {
      "class": "joystick_look_186", "frames": 10,
      "labels": { "nichts": 1, "links": 2, "rechts": 3, "oben": 4, "unten": 5,
                  "obenrechts": 6, "obenlinks": 7, "untenlinks": 8, "untenrechts": 9, "standby": 10 },
      "art": [ { "ellipse": "#ffffff80", "box": [-100, -100, 200, 200] } ]
    },
    "trigger": { "class": "steheninitiieren_188", "frames": 3 },

    "jumpbutton": {
      "class": "Sprungfeder_btn_178", "frames": 6,
      "labels": { "press": 2, "release": 4, "aktiv": 5, "laufen": 6 },
      "art": [ { "rect": "#ffcc00", "box": [-60, -60, 120, 120] } ],
      "children": [
        { "name": "federblase", "symbol": "bubble" },
        { "name": "ladung", "symbol": "charge", "frames": [2, 2] }
      ]
    },
    "bubble": { "frames": 10, "labels": { "ende": 10 }, "input": false },
    "charge": { "class": "federwirdgedrückt_180", "frames": 218, "input": false },
    "jumphide": { "class": "hide_ani_feder_176", "frames": 21,
                  "art": [ { "rect": "#ffffff", "box": [-60, -60, 120, 120] } ] },
    "lock": { "class": "controlverbot_226", "frames": 2, "labels": { "aus": 1, "an": 2 } }
  }
})";

// The zone clip's position: the knob's rest position and the middle of the look.
constexpr double kStickX = 200, kStickY = 560;
constexpr double kButtonX = 1100, kButtonY = 600;
// A spot on the camera clip's background, clear of every control.
constexpr double kOpenX = 700, kOpenY = 200;

class LevelTest : public ::testing::Test {
protected:
    // Classes a test adds to the level's own.
    virtual void registerMore(wm::ClassRegistry&) {}

    // The level movie with more children in the world and more symbols (JSON members, each
    // followed by a comma).
    static std::string withWorld(const std::string& children, const std::string& symbols) {
        std::string text = kLevelMovie;
        const std::string lastChild = R"({ "name": "kameraziel", "symbol": "marker", "x": 640, "y": 360 })";
        const std::string firstSymbol = R"("marker": { "input": false },)";
        text.replace(text.find(lastChild), lastChild.size(), lastChild + ",\n" + children);
        text.replace(text.find(firstSymbol), firstSymbol.size(), symbols + "\n" + firstSymbol);
        return text;
    }

    void SetUp() override { boot(kLevelMovie); }

    void boot(const std::string& movieText) {
        level.reset();
        stage.reset();
        registry = std::make_unique<wm::ClassRegistry>();
        wm::level::registerLevelClasses(*registry);
        wm::level::registerWalkClasses(*registry);
        registerMore(*registry);
        wm::LoadResult r = wm::parseMovie(movieText, "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        log.clear();
        wm::Services s;
        s.log = &log;
        s.sound = &sound;
        stage = std::make_unique<wm::Stage>(*registry, s);
        level = stage->instantiate(*movie->root(), "level");
        stage->root().addChild(level);
        stage->runDueActions(*level);
        // The level has run a tick before anyone can touch it: the look's first tick settles it
        // on the frame of the knob's zone.
        ticks(1);
    }

    wm::Clip& root() { return *level; }
    wm::Clip* kid(const char* name) { return level->child(name); }
    wm::Clip* world() { return level->child("appcam")->child("app"); }
    wm::Clip& chara() { return *world()->child("chara"); }
    wm::Clip& shadow() { return *world()->child("schatten"); }
    wm::Clip& cameraTarget() { return *world()->child("kameraziel"); }
    wm::Clip& knob() { return *kid("joystick"); }
    wm::Clip& look() { return *kid("joysticklook"); }
    wm::Clip& button() { return *kid("steuerungoben"); }
    wm::Clip* figure() { return chara().child("figur"); }
    const std::string& field(const char* name) { return level->str(name); }
    // A clip of the world by its path of instance names ("pig/schwein_interaktion").
    wm::Clip& w(const std::string& path) {
        wm::Clip* c = world() ? world()->descendant(path) : nullptr;
        if (!c) {
            ADD_FAILURE() << "no clip at " << path;
            throw std::runtime_error("no clip at " + path);
        }
        return *c;
    }
    // Puts the character and its shadow at a world point.
    void standAt(double x, double y) {
        chara().setPosition(x, y);
        shadow().setPosition(x, y);
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    void press(double x, double y) { stage->pointerDown(x, y); }
    void move(double x, double y) { stage->pointerMove(x, y); }
    void release(double x, double y) { stage->pointerUp(x, y); }

    // Presses the look in its middle and drags the knob by (dx, dy) from there.
    void dragStick(double dx, double dy) {
        press(kStickX, kStickY);
        move(kStickX + dx, kStickY + dy);
    }
    // Holds the jump button for `held` ticks and lets go on it.
    void holdJump(int held) {
        press(kButtonX, kButtonY);
        ticks(held);
        release(kButtonX, kButtonY);
    }

    std::shared_ptr<const wm::Movie> movie;
    wm::DebugLog log;
    wm::HeadlessSound sound;
    std::unique_ptr<wm::ClassRegistry> registry;
    std::unique_ptr<wm::Stage> stage;
    wm::ClipPtr level;
};

}  // namespace walktest
