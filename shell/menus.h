#pragma once
// The clips that lie above a running level: the in-level menu (`home_btn`), the help overlay
// (`tutorial`) with its marker, and the success screen (`success`) with its speech bubble.

namespace wm {
class ClassRegistry;
}

namespace wm::shell {

void registerMenuClasses(ClassRegistry& reg);

}  // namespace wm::shell
