// The whole game won from a fresh data folder by input only: the story skipped, the menu left,
// and each level chosen on the map, played to its recipient and handed its letter, the success
// screen's map button leading back to a map that opens the next level; the progress stays
// saved across a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

constexpr const char* kLevelButtons[] = {"tutorial_btn", "mountains1_btn", "map3_btn", "map4_btn", "map5_btn"};
// The heights the map layer rests at, one per snap point.
constexpr double kSnapHeights[] = {-690, 160, 1030, 1900, 2900};

class FullRun : public LevelRoutes {
protected:
    Clip& mapLayer() {
        Clip* layer = find("map/maponly");
        if (!layer) throw std::runtime_error("no map layer");
        return *layer;
    }
    Clip& levelButton(const std::string& name) {
        Clip* b = mapLayer().child(name);
        if (!b) throw std::runtime_error("no map button " + name);
        return *b;
    }
    bool isLevelButton(Clip& c) {
        for (const char* b : kLevelButtons)
            if (Clip* button = mapLayer().child(b); button && button->contains(&c)) return true;
        return false;
    }

    // Wholly on the screen and reachable by a finger.
    bool onScreen(Clip& button) {
        if (!button.visible()) return false;
        Rect b = button.stageBounds();
        return b.y >= 0 && b.y + b.h <= 720 && pointOn(button).has_value();
    }

    // A point of the map itself, away from every level button, where a drag can start.
    std::optional<Point> plainMap() {
        for (double y = 260; y <= 460; y += 50)
            for (double x = 120; x <= 1160; x += 80) {
                Clip* hit = stage().hitTest(x, y);
                if (hit && mapLayer().contains(hit) && !isLevelButton(*hit)) return Point{x, y};
            }
        return std::nullopt;
    }

    // The map resting for the player: on a waiting frame, its zoom over and its layer on a
    // snap point.
    bool mapAtRest() {
        Clip& layer = mapLayer();
        bool waiting = layer.currentFrame() == 2 || layer.currentLabel() == "mapgeladen";
        bool snapped = false;
        for (double h : kSnapHeights) snapped = snapped || std::fabs(layer.y() - h) < 1e-6;
        return shellRestsOn(401) && waiting && !layer.isPlaying() && std::fabs(find("map")->scaleX() - 1) < 1e-9 &&
               snapped;
    }

    // Drags the map a snap point at a time towards `button` until the button is on the screen.
    void scrollTo(Clip& button) {
        for (int drags = 0; !onScreen(button); ++drags) {
            ASSERT_LT(drags, 5) << "the map never brought " << button.name() << " on the screen";
            auto from = plainMap();
            ASSERT_TRUE(from) << "no plain stretch of map to drag";
            // A button above the screen comes down with the finger.
            double dy = button.stageBounds().y < 360 ? 150 : -150;
            double y0 = mapLayer().y();
            drag(*from, {from->x, from->y + dy});
            until([&] { return mapLayer().y() != y0 && mapAtRest(); }, 200,
                  "the map to glide to its next snap point");
        }
    }

    // After the flight from the map: the level loaded, the controls handed over, the help
    // overlay (which the tutorial opens on arrival) closed.
    void arriveIn(const std::string& name) {
        levelName = name;
        until([&] { return shell().clipRef(name + "_mc") != nullptr; }, 600, "the flight into " + name);
        until([&] { return controlsFree(); }, 900, "the intro flight to hand over the controls");
        closeHelp();
    }

    // Taps the success screen's button once it waits for the finger, and waits for the map.
    void backToTheMap() {
        Clip* screen = find("success");
        ASSERT_NE(screen, nullptr);
        // It waits for the pigeon's tips, which lag behind a quick player, to be read.
        until([&] { return screen->isPlaying(); }, 2000, "the success screen");
        // The button is there only while the screen waits for it.
        auto waiting = [&] {
            Clip* b = screen->child("map_btn2");
            return !screen->isPlaying() && b && b->visible() && pointOn(*b).has_value();
        };
        until(waiting, 600, "the success screen's map button");
        tap(*screen->child("map_btn2"));
        until([&] { return mapAtRest(); }, 600, "the map after the level");
    }
};

TEST_F(FullRun, EveryLevelChosenOnTheMapAndWonInTurn) {
    boot();
    ASSERT_EQ(savedScore(), std::nullopt) << "the data folder starts empty";
    playToMap();
    until([&] { return mapAtRest(); }, 100, "the map to rest");

    struct Step {
        const char* level;
        const char* button;
        int score;          // saved once the letter is handed over
        const char* next;   // the button that opens with it
    };
    const Step steps[] = {
        {"tutorial", "tutorial_btn", 2, "mountains1_btn"},
        {"mountains1", "mountains1_btn", 3, "map3_btn"},
        {"map3", "map3_btn", 4, "map4_btn"},
        {"map4", "map4_btn", 5, "map5_btn"},
        {"map5", "map5_btn", 6, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.level);
        Clip& button = levelButton(s.button);
        ASSERT_TRUE(button.visible()) << "the map keeps the level locked";
        if (s.next) {
            EXPECT_FALSE(levelButton(s.next).visible()) << s.next << " shows before it is won";
        }

        scrollTo(button);
        ASSERT_FALSE(HasFatalFailure());
        tap(button);
        arriveIn(s.level);
        ASSERT_FALSE(HasFatalFailure());

        route(s.level);
        ASSERT_FALSE(HasFatalFailure());
        deliver();
        until([&] { return savedScore() == s.score; }, 60, "the progress to be saved");

        EXPECT_EQ(shell().num("currentScore"), s.score);
        if (!s.next) {
            // The last letter ends the game: the closing pages, the credits, the main menu.
            readTheEnding();
            ASSERT_FALSE(HasFatalFailure());
            break;
        }
        backToTheMap();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(levelButton(s.next).visible()) << s.next << " is still locked";
    }
    EXPECT_EQ(savedScore(), 6);
    EXPECT_EQ(complaints(), std::vector<std::string>{});

    // A restart of the game finds the whole run saved, and the map opens every level.
    boot();
    EXPECT_EQ(savedScore(), 6);
    playToMap();
    until([&] { return mapAtRest(); }, 100, "the map to rest after the restart");
    EXPECT_EQ(shell().num("currentScore"), 6);
    for (const char* b : kLevelButtons) EXPECT_TRUE(levelButton(b).visible()) << b;
}

}  // namespace
