#include "runtime/registry.h"

namespace wm {

void registerDemoClasses(ClassRegistry& reg);

void registerGameClasses(ClassRegistry& reg) {
    registerDemoClasses(reg);
}

}  // namespace wm
