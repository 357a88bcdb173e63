// The linear rule that the access library interpolates with, for the direct
// programs that compute the same values.
#pragma once

#include <algorithm>
#include <cmath>

namespace bench {

// The value a fraction f of the way from a to b, 0 < f < 1, in the form that
// cannot overflow, held between a and b where rounding could leave them.
inline double Between(double a, double b, double f) {
    if (a == b) return a;
    const bool sameSign = (a < 0) == (b < 0);
    const bool finite = std::isfinite(a) && std::isfinite(b);
    const double value = sameSign && finite ? a + (b - a) * f : a * (1 - f) + b * f;
    return std::min(std::max(value, std::min(a, b)), std::max(a, b));
}

}  // namespace bench
