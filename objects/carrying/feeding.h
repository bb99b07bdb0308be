#pragma once
// The feeding objectives: a pig, a fire and a beaver stand in the way and take deliveries of
// carried objects, one stage per delivery; the last stage opens the way on. Each objective has a
// feeding zone as its child, whose button offers the delivery while the character stands in it
// with the wanted kind. Also the pig's own clips (eating, walking off, its walking cycle) and the
// culling clips made for staged objects.
#include <optional>
#include <string>
#include <vector>

namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::carrying {

// `schwein_groß_127`, `schwein_groß_92`, `schwein_groß_82`, their zones `schwein_interaktion_137`
// and `schwein_interaktion_99`, the pig's `schwein_frisst_animation_139`,
// `schwein_läuft_animation_140` and `schweinlaufen_ani_141`, and `plop_schwain_60`,
// `plop_schwain_138`.
void registerFeedingClasses(ClassRegistry& reg);

// What a feeding objective still waits for: the world's kind wrappers it eats from and how many
// deliveries it still needs (0 once it has had enough). Nothing for a clip of another class.
struct FeedingWants {
    std::vector<std::string> carryables;
    int remaining = 0;
};
std::optional<FeedingWants> feedingWants(const Clip& c);

}  // namespace wm::carrying
