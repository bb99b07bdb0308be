#include "runtime/registry.h"

namespace wm {

void registerDemoClasses(ClassRegistry&) {}

}  // namespace wm
