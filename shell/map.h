#pragma once
// The level-select map: the tall picture of the world the player scrolls with one finger, its
// five level buttons, the snap controllers, the zoom-in flight into a level and the zoom back,
// and the bird and cloud transition that go with the flight.

namespace wm {
class ClassRegistry;
}

namespace wm::shell {

// Registers the map's classes: `landkarte_69` (the map), `map_menu_70` (its scrolling layer),
// `raster_plus_73` and `rasteroben_74` (the snap controllers), `fire_mapverbot_79`,
// `wolkenberge_97` (the cloud transition) and the small clips they drive (`vogel`, the level
// buttons' `levelknopf`, `standbild`).
void registerMapClasses(ClassRegistry& reg);

}  // namespace wm::shell
