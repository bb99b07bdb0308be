#pragma once
// The obstacles that clear a way: what keeps a stretch of a level shut until the player opens it.
namespace wm {
class ClassRegistry;
}

namespace wm::goals {

// `brocken_fallen_36`, the ice chunk at map4's ice bridge.
void registerObstacleClasses(ClassRegistry& reg);

}  // namespace wm::goals
