#pragma once
// The guide pigeon's tips: the tip clip on every level root with its speech bubble, the tip
// text, the pigeon and the pointing hand. In every level the pigeon opens the first tip when the
// intro flight ends; in the tutorial the triggers along the path, the telescope, the fruit and
// the delivery move the tips on through thirteen (what moves them lives with those objects).
namespace wm {
class ClassRegistry;
}

namespace wm::goals {

inline constexpr int kTipCount = 13;

// `spruchblase_tut_1`, the bubbles `spruchblase_ani_2`/`_3`, the guide pigeons
// `tutorial_taube_5`/`_6`, the pigeon figures `BrieftaubeKopie_7` and `taube_aniKopie_6`, the
// hands `hand_tutorial_121` and `erklärhand_laufenanimation_122`.
void registerTipClasses(ClassRegistry& reg);

}  // namespace wm::goals
