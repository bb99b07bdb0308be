#include "runtime/registry.h"
#include "level/level_root.h"
#include "shell/shell_root.h"

namespace wm {

void registerDemoClasses(ClassRegistry& reg);

void registerGameClasses(ClassRegistry& reg) {
    registerDemoClasses(reg);
    shell::registerShellClasses(reg);
    level::registerLevelClasses(reg);
}

}  // namespace wm
