#include "objects/goals/outro.h"

#include "objects/goals/shell_link.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/shell_api.h"

namespace wm::goals {

namespace {

// The last level's closing sequence: the menu fades, the music stops, a cloud opens on the
// closing pages, and the game's ending takes over.
class FinalOutro : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(2, [this] {
            if (Clip* home = shellChild(*this, "home_btn")) home->gotoAndPlay("ausblenden");
        });
        onFrame(24, [this] { shell::stopAllSound(*this); });
        onFrame(259, [this] {
            stop();
            if (Clip* cloud = child("blase")) cloud->play();
        });
        onFrame(497, [this] {
            if (Clip* root = shellAbove(*this)) root->gotoAndPlay("ende");
            stop();
        });
    }
};

// Frames the closing text: rests open on 48 with a page showing; a tap anywhere turns it.
class OutroCloud : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            if (Clip* text = pages()) text->setVisible(false);
            play();
        });
        onFrame(48, [this] {
            stop();
            if (Clip* text = pages()) text->setVisible(true);
            stage().addStageTapHandler(*this, "outro_weiter", [this](PointerEvent&) { play(); });
        });
        onFrame(49, [this] {
            if (Clip* text = pages()) {
                text->setVisible(false);
                text->nextFrame();
            }
        });
    }

private:
    Clip* pages() const { return parent() ? parent()->child("schrift") : nullptr; }
};

// One closing page a frame; page 14 moves the journey's marker, page 20 ends the paging.
class OutroText : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            setVisible(false);
        });
        onFrame(14, [this] {
            Clip* map = parent() ? parent()->child("map") : nullptr;
            if (Clip* marker = map ? map->child("chara") : nullptr) marker->gotoAndStop(2);
        });
        onFrame(20, [this] {
            if (parent()) parent()->play();
        });
    }
};

}  // namespace

void registerOutroClasses(ClassRegistry& reg) {
    reg.add<FinalOutro>("outro_192", {Need::minFrames(497), Need::child("blase", 259), Need::child("schrift", 259),
                                      Need::child("map", 259)});
    reg.add<OutroCloud>("outro_cloud_209", {Need::minFrames(49)});
    reg.add<OutroText>("schrift_215", {Need::minFrames(20)});
}

}  // namespace wm::goals
