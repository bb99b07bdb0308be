#pragma once
// The guide pigeon's tips: the tip clip on every level root with its speech bubble, the tip
// text, the pigeon and the pointing hand. In every level the pigeon opens the first tip when the
// intro flight ends; in the tutorial the triggers along the path, the telescope, the fruit and
// the delivery move the tips on through thirteen (what moves them lives with those objects).
#include <cstdint>
#include <vector>

namespace wm {
class ClassRegistry;
class Clip;
}

namespace wm::goals {

inline constexpr int kTipCount = 13;

// A tip's text is left up this long (3 s) before a later tip replaces it.
inline constexpr int kReadTicks = 90;

// One stretch of a tip's text on screen: the ticks it came up and went (0 while it is up).
struct TipShown {
    int tip;
    std::uint64_t appeared;
    std::uint64_t left;
};

// The tip texts that were on screen in the level under `levelRoot`, in the order they came.
std::vector<TipShown> tipsShown(const Clip& levelRoot);

// No tip waits its turn and the one on show has been up long enough to be read (or shows no
// text): what ends a level may cover the pigeon now.
bool tipsRead(const Clip& levelRoot);

// `spruchblase_tut_1`, the bubbles `spruchblase_ani_2`/`_3`, the guide pigeons
// `tutorial_taube_5`/`_6`, the pigeon figures `BrieftaubeKopie_7` and `taube_aniKopie_6`, the
// hands `hand_tutorial_121` and `erklärhand_laufenanimation_122`.
void registerTipClasses(ClassRegistry& reg);

}  // namespace wm::goals
