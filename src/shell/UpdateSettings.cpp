#include "UpdateSettings.h"

// Both come from the build settings HOURGLEN_UPDATE_SERVER and HOURGLEN_UPDATE_PUBKEY.
#ifndef HOURGLEN_UPDATE_SERVER
#define HOURGLEN_UPDATE_SERVER ""
#endif
#ifndef HOURGLEN_UPDATE_PUBKEY
#define HOURGLEN_UPDATE_PUBKEY ""
#endif

namespace hourglen {

std::string_view updateServer() {
    return HOURGLEN_UPDATE_SERVER;
}

std::string_view updatePublicKey() {
    return HOURGLEN_UPDATE_PUBKEY;
}

bool updateOverLoopbackHttp() {
#ifdef HOURGLEN_UPDATE_LOOPBACK_HTTP
    return true;
#else
    return false;
#endif
}

} // namespace hourglen
