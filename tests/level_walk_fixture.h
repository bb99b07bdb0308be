#pragma once
// What the walkthroughs of the later levels add to the shared one: a level entered with some
// progress already saved, the hand-over of the letter, and carrying on after a fall.
#include <gtest/gtest.h>

#include <string>

#include "runtime/file_store.h"
#include "walkthrough_fixture.h"

namespace wm::testing {

class LevelWalk : public Walkthrough {
protected:
    // Enters `name` as a player would who has already won the levels before it: `score` is
    // in the store when the game boots.
    void enterWithScore(const std::string& name, int score) {
        seedScore(score);
        ASSERT_FALSE(HasFatalFailure());
        enterLevel(name);
    }

    double x() { return chara().x(); }
    double y() { return chara().y(); }

    // Waits for the recipient's hand-over button, taps it and waits for the letter to arrive.
    void deliver() {
        Clip& button = at("appcam/app/empfanger/brief_interaktion/interaktion");
        until([&] { return button.currentLabel() == "erscheint"; }, 30, "the hand-over button");
        if (HasFatalFailure()) return;
        tap(button);
        // The last level's hand-over goes straight into the closing sequence instead, and its
        // character drops the hand-over pose before the letter counts as delivered.
        Clip* level = game->currentLevel();
        Clip* outro = level ? level->child("outro") : nullptr;
        until([&] { return state("brief") == "ausgeliefert" || (outro && outro->isPlaying()); }, 200,
              "the letter to be handed over");
    }

    // After a fall: waits for the game-over card's button, presses it and waits until the
    // controls are back.
    void carryOnAfterFall() {
        Clip& over = at("gameover");
        until([&] { return over.child("btn") && over.currentFrame() >= 126 && !over.isPlaying(); }, 400,
              "the game-over button");
        if (HasFatalFailure()) return;
        tap(*over.child("btn"));
        until([&] { return over.currentFrame() == 1 && !over.isPlaying(); }, 200, "the sequence to end");
        until([&] { return controlsFree(); }, 60, "the controls to come back");
        tick(5);
    }

    // Whether the character stays on its feet for `ticks` ticks: the game-over sequence does not
    // start. (On a bank, where firm ground and water overlap, the character's state may read
    // "totfallen" for a tick after each check of the water; only a real fall ends the game.)
    bool staysUp(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            tick();
            if (at("gameover").isPlaying()) return false;
        }
        return true;
    }

    // Walks right (on the character's own line) until it stands at `worldX` or beyond.
    void walkRightTo(double worldX) {
        walkUntil(kRight, [&] { return x() >= worldX; }, 2000, "walking right to x " + std::to_string(worldX));
    }
};

}  // namespace wm::testing
