#pragma once
// The clips that lie above a running level: the in-level menu (`home_btn`), the help overlay
// (`tutorial`) with its marker, and the success screen (`success`) with its speech bubble.

namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::shell {

// Closes the help overlay `tutorial` of the shell root as its close button does, if a page
// shows. Leaving a level does this, so the help never stays over the map.
void closeHelp(Clip& shell);

// Does the help overlay `help` (the shell root's `tutorial`) show one of its pages?
bool helpOpen(const Clip& help);

void registerMenuClasses(ClassRegistry& reg);

}  // namespace wm::shell
