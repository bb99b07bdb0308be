#include "level/character.h"

#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::level {

namespace {

// Sends a figure to a pose only when the pose changes, so a running animation (the jump clip on
// "springen") is not restarted by asking for the pose it already shows.
void pose(Clip* figure, const std::string& label) {
    if (!figure || !figure->labelFrame(label) || figure->currentLabel() == label) return;
    figure->gotoAndStop(label);
}

// `character_120`: picks the character's pose from the level state on every tick. No part of
// the character takes a press, whatever its figures are drawn with: a press on him reaches what
// lies behind him.
class Character : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            setInput(false);
            setChildrenInput(false);
            stop();
            addTickHandler("charazustand", [this] { choosePose(); });
        });
        onLabel("standby", [this] { removeTickHandler("charazustand"); });
    }

private:
    void choosePose() {
        Clip* root = levelRoot(*this);
        if (!root) return;
        const std::string& state = root->str("charazustand");
        if (state == "anland") gotoAndStop("anland");
        if (state == "tragen") {
            gotoAndStop("tragen");
            // The carried-object picture shows what the character holds.
            Clip* figure = child("figur");
            Clip* holder = figure ? figure->child("objekt") : nullptr;
            Clip* picture = holder ? holder->child("objekt") : nullptr;
            const std::string& kind = root->str("charatraegt");
            if (picture && picture->labelFrame(kind)) picture->gotoAndStop(kind);
        }
        Clip* figure = child("figur");
        if (state == "totfallen") {
            pose(figure, "totfallen");
            return;
        }
        // A jump wins over walking and standing.
        const char* wanted = nullptr;
        if (fieldIs(root, "charabewegung", "laufen")) {
            wanted = "laufen";
            if (Clip* button = root->child("steuerungoben")) button->gotoAndStop("laufen");
        }
        if (fieldIs(root, "charabewegung", "stehen")) wanted = "stehen";
        if (fieldIs(root, "charaspringen", "ja")) wanted = "springen";
        if (wanted) pose(figure, wanted);
    }
};

// `hauptcharacter_121`: the figure's poses. Coming to a stand puffs the dust where the
// character stops, in the direction it was going.
class Figure : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            setInput(false);
            stop();
            Clip* root = levelRoot(*this);
            if (!root) return;
            root->set("charalaufen", "nein");
            Clip* dust = root->clipRef("charastaub");
            if (!dust) return;
            const std::string& dir = root->str("charablickrichtung");
            if (dust->labelFrame(dir)) dust->gotoAndStop(dir);
            for (const char* part : {"pfeil", "wolke"})
                if (Clip* c = dust->child(part)) c->play();
            if (Clip* chara = root->clipRef("chara")) dust->setPosition(chara->x(), chara->y());
        });
        for (const char* moving : {"laufen", "springen", "totfallen"})
            onLabel(moving, [this] {
                if (Clip* root = levelRoot(*this)) root->set("charalaufen", "ja");
            });
    }
};

// `chara_stand_anland_122`: the idle animation, which stops on its last frame.
class StandingFigure : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { setInput(false); });
        onFrame(30, [this] { stop(); });
    }
};

// `chara_body_125`: lets presses through to what lies behind the character.
class CharacterBody : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { setInput(false); });
    }
};

}  // namespace

void registerCharacterClasses(ClassRegistry& reg) {
    reg.add<Character>("character_120", {Need::label("anland"), Need::label("tragen"), Need::label("standby"),
                                         Need::child("figur")});
    reg.add<Figure>("hauptcharacter_121", {Need::label("stehen"), Need::label("laufen"), Need::label("springen"),
                                           Need::label("totfallen"), Need::child("stand", 1), Need::child("sprung")});
    // "stand" and "ausliefern" are where the letter's hand-over sends it and brings it back.
    reg.add<StandingFigure>("chara_stand_anland_122", {Need::minFrames(30), Need::label("stand"),
                                                       Need::label("sprungansatz"), Need::label("ausliefern")});
    reg.add<CharacterBody>("chara_body_125");
}

}  // namespace wm::level
