#pragma once
// What interrupts play: the last level's watchers, whose sensors catch a shadow in their sight,
// and the two sequences that take the controls away, ask the shell for an advert, wait for the
// continue button and put the character back on its respawn point (capture and game over),
// with the small clips that hide and dim the continue button.
namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::goals {

// `enemy_98`, `erkennungs_sensor_112`, `detektor2_113`, `wolf_baellen_108`, `erwischt_227`,
// `gameover_animation_220`/`_159`/`_179`, `initiate_btn_228`, `btn_availbablemachen_225`/`_165`.
void registerWatcherClasses(ClassRegistry& reg);

// Whether `c` is a watcher (`enemy_98`).
bool isWatcher(const Clip& c);

}  // namespace wm::goals
