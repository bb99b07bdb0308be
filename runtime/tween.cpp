/*
 * Turns elapsed time into an eased value running from b to b + c.
 */
#include "runtime/tween.h"

namespace wm {

double ease(Ease e, double t, double b, double c, double d) {
    if (d <= 0) return b + c;
    if (t >= d) return b + c;
    if (t <= 0) return b;
    double p = t / d;
    switch (e) {
        case Ease::Linear: return b + c * p;
        case Ease::QuadIn: return b + c * p * p;
        // For b 0, c 10 and p 0.5 this gives 7.5, QuadIn 2.5.
        case Ease::QuadOut: return b - c * p * (p - 2);
        case Ease::QuintOut: {
            double q = p - 1;
            return b + c * (q * q * q * q * q + 1);
        }
    }
    return b + c;
}

}  // namespace wm
