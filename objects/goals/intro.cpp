/*
 * Runs a level's opening flight as a timeline script: setup() collects small steps by frame
 * number, then hangs one handler on each frame that has any. Early frames lock the controls and
 * hide the character, the look joystick and the home button; arrive() undoes all of that on frame
 * 278, and the clip plays on to its last frame and stops. The steps share no state of their own
 * and act on clips found through the level root or the shell, passing over those that are absent.
 */
#include "objects/goals/intro.h"

#include <functional>
#include <map>
#include <vector>

#include "level/camera.h"
#include "level/level_api.h"
#include "objects/goals/control_lock.h"
#include "objects/goals/shell_link.h"
#include "runtime/registry.h"

namespace wm::goals {

namespace {

constexpr int kLastFrame = 439;
// The guide pigeon sets off while the messenger is still being flown in, so that its greeting is
// up as the controls come back (frame 278): its entrance and the first bubble take 152 ticks.
constexpr int kPigeonSetsOff = 130;

const IntroDiff kIntros[] = {
    // class                  extra frame hiding home_btn  opens the help overlay
    {"flugin_animation_169", 32, false},   // map5
    {"flugin_animation_134", 25, true},    // tutorial
    {"flugin_animation_154", 30, false},   // map4
    {"flugin_animation_158", 29, false},   // mountains1
    {"flugin_animation_136", 45, false},   // map3
};

void setCameraDivisor(Clip& root, double divisor) {
    if (Clip* world = level::levelWorld(root)) world->set("camgeschwindigkeit", divisor);
}

void setLookVisible(Clip& root, bool shown) {
    if (Clip* look = root.child("joysticklook")) look->setVisible(shown);
}

// The standing figure inside the character's figure.
void playStandingFigure(Clip& root) {
    Clip* chara = root.clipRef("chara");
    Clip* figur = chara ? chara->child("figur") : nullptr;
    if (Clip* stand = figur ? figur->child("stand") : nullptr) stand->gotoAndPlay(1);
}

}  // namespace

// Figure and shadow are switched together, so neither is left on screen without the other.
void IntroFlight::showCharacter(Clip& root, bool shown) {
    for (const char* field : {"chara", "schatten"})
        if (Clip* c = root.clipRef(field)) c->setVisible(shown);
}

void IntroFlight::hideHomeButton(Clip& root) {
    if (Clip* home = shellChild(root, "home_btn")) home->setVisible(false);
}

// Counterpart of the hiding steps: each thing they took away is given back here, so a new hiding
// step needs its reverse in this method. The control lock keeps no count, so one release is
// enough.
void IntroFlight::arrive(Clip& root) {
    showCharacter(root, true);
    releaseControls(root);
    playStandingFigure(root);
    if (diff_.opensHelp)
        if (Clip* help = shellChild(root, "tutorial")) help->gotoAndStop(2);
    if (Clip* home = shellChild(root, "home_btn")) {
        home->setVisible(true);
        home->gotoAndPlay("einblenden");
    }
    setLookVisible(root, true);
}

void IntroFlight::setup() {
    // Several steps may fall on one frame; they run in the order written here.
    std::map<int, std::vector<std::function<void(Clip&)>>> steps;
    steps[1].push_back([this](Clip& root) {
        showCharacter(root, true);
        lockControls(root);
        playStandingFigure(root);
        setLookVisible(root, false);
    });
    steps[4].push_back([this](Clip& root) {
        if (Clip* jump = root.child("steuerungoben")) jump->gotoAndStop("laufen");
        hideHomeButton(root);
    });
    steps[5].push_back([this](Clip& root) {
        setCameraDivisor(root, level::kIntroCameraDivisor);
        showCharacter(root, false);
    });
    // Visibility is set outright, not toggled, so these repeats do no harm if the joystick is
    // already hidden and hide it again if something has shown it since frame 1.
    for (int f : {21, 36, 55, 75}) steps[f].push_back([](Clip& root) { setLookVisible(root, false); });
    // Indexing the map appends to a frame's list, so a row naming a frame already in use, say 36,
    // would run after the step already there.
    steps[diff_.extraHideFrame].push_back([this](Clip& root) { hideHomeButton(root); });
    steps[191].push_back([](Clip& root) { setCameraDivisor(root, level::kIntroCameraDivisor); });
    // The normal divisor returns 22 frames before the controls do on frame 278.
    steps[256].push_back([](Clip& root) { setCameraDivisor(root, level::kCameraDivisor); });
    steps[278].push_back([this](Clip& root) { arrive(root); });
    steps[kPigeonSetsOff].push_back([](Clip& root) {
        Clip* tip = root.child("tutorial");
        if (Clip* pigeon = tip ? tip->child("taube") : nullptr) pigeon->play();
    });
    steps[kLastFrame].push_back([this](Clip&) { stop(); });

    // The list is captured by copy because `steps` ends with setup(), while the handlers run
    // later. The root is looked up when the frame plays.
    for (auto& [frame, list] : steps)
        onFrame(frame, [this, list = list] {
            Clip* root = level::levelRoot(*this);
            if (!root) return;
            for (const auto& step : list) step(*root);
        });
}

void registerIntroClasses(ClassRegistry& reg) {
    for (const IntroDiff& d : kIntros) {
        IntroDiff row = d;
        reg.add(d.className,
                ClassInfo{[row] { return std::make_shared<IntroFlight>(row); }, {Need::minFrames(kLastFrame)}});
    }
}

}  // namespace wm::goals
