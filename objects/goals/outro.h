#pragma once
// The closing sequence of the last level: `outro_192` with its cloud and its pages.
namespace wm {
class ClassRegistry;
}

namespace wm::goals {

void registerOutroClasses(ClassRegistry& reg);

}  // namespace wm::goals
