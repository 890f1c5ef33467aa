/*
 * Hands out the version text that the HOURGLEN_VERSION macro supplies.
 */
#include "AppInfo.h"

namespace hourglen {

std::string_view appVersion() {
    return HOURGLEN_VERSION;
}

} // namespace hourglen
