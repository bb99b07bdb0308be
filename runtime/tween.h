#pragma once
#include <string>

namespace wm {

// Penner's easing equations: t in [0, d], start value b, change c.
enum class Ease { Linear, QuadIn, QuadOut, QuintOut };

double ease(Ease e, double t, double b, double c, double d);

// Clip properties a tween can drive.
enum class Prop { X, Y, ScaleX, ScaleY, Rotation, Alpha };

}  // namespace wm
