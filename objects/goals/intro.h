#pragma once
// The flight that opens every level: the controls are locked and the character hidden while the
// clip's arrival animation plays and the camera glides slowly after its target; then everything
// comes back and the guide pigeon opens the first tip.
#include "runtime/clip.h"

namespace wm {
class ClassRegistry;
}

namespace wm::goals {

// What one level's intro flight does differently from the others.
struct IntroDiff {
    const char* className;
    int extraHideFrame;   // one more frame that hides the shell's in-level menu
    bool opensHelp;       // opens the shell's help overlay as the controls come back
};

class IntroFlight : public Clip {
public:
    explicit IntroFlight(const IntroDiff& diff) : diff_(diff) {}
    void setup() override;

private:
    void showCharacter(Clip& root, bool shown);
    void hideHomeButton(Clip& root);
    void arrive(Clip& root);

    IntroDiff diff_;
};

// Called by level::registerCameraClasses.
void registerIntroClasses(ClassRegistry& reg);

}  // namespace wm::goals
