/*
 * Fills one class registry for the whole game by handing it in turn to the register functions of
 * the shell, level, goals and carrying code. The calls share nothing but the registry, and no
 * result is checked.
 */
#include "level/camera.h"
#include "level/level_root.h"
#include "level/walls.h"
#include "objects/carrying/carryable.h"
#include "objects/carrying/creatures.h"
#include "objects/carrying/feeding.h"
#include "objects/goals/delivery.h"
#include "objects/goals/obstacles.h"
#include "objects/goals/outro.h"
#include "objects/goals/telescope.h"
#include "objects/goals/tips.h"
#include "runtime/registry.h"
#include "shell/info.h"
#include "shell/map.h"
#include "shell/menus.h"
#include "shell/shell_root.h"
#include "shell/story.h"

namespace wm {

// Game takes its registry as const and cannot add to it, so this has to run before Game::start
// instantiates the shell.
void registerGameClasses(ClassRegistry& reg) {
    shell::registerShellClasses(reg);
    shell::registerStoryClasses(reg);
    shell::registerMapClasses(reg);
    shell::registerMenuClasses(reg);
    shell::registerInfoClasses(reg);
    level::registerLevelClasses(reg);
    level::registerWallClasses(reg);
    level::registerWalkClasses(reg);
    level::registerCameraClasses(reg);
    goals::registerGoalClasses(reg);
    carrying::registerCarryableClasses(reg);
    carrying::registerFeedingClasses(reg);
    carrying::registerCreatureClasses(reg);
    goals::registerObstacleClasses(reg);
    goals::registerOutroClasses(reg);
    goals::registerTelescopeClasses(reg);
    goals::registerTipClasses(reg);
}

}  // namespace wm
