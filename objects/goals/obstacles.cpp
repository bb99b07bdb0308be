// An obstacle never changes a wall or a chasm zone itself: it moves it 5000 px down, where no
// overlap test with the character's shadow meets it any more.
#include "objects/goals/obstacles.h"

#include "level/level_api.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm::goals {

namespace {

constexpr double kOutOfPlay = 5000;
constexpr int kChunkDown = 257;

// `brocken_fallen_36`, the ice bridge's `eisbrocken`: rests until the fire's last blaze plays it,
// falls into the break of the bridge (frames 2 to 256) and then lets the break be crossed.
class IceChunk : public Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(kChunkDown, [this] {
            stop();
            level::moveWorldChild(*this, "eisbrucke_abgrund", kOutOfPlay);
        });
    }
};

}  // namespace

void registerObstacleClasses(ClassRegistry& reg) {
    reg.add<IceChunk>("brocken_fallen_36", {Need::minFrames(kChunkDown)});
}

}  // namespace wm::goals
