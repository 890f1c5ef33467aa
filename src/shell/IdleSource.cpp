/*
 * Turns a missing, negative or non-finite idle reading into 0.
 */
#include "IdleSource.h"

#include <cmath>

namespace hourglen {

double idleReading(const std::optional<double>& seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return 0;
    return *seconds;
}

} // namespace hourglen
