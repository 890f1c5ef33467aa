#pragma once

#include <string_view>

namespace hourglen {

/// The update server's address ("https://…"), fixed when the program is built; empty when
/// the build has none, which turns updates off.
std::string_view updateServer();

/// The minisign public key that signs the packages, fixed when the program is built: the
/// key file in base64 (152 characters) or its key line (56).
std::string_view updatePublicKey();

/// Whether packages may come over plain HTTP from this machine: only in builds made for
/// tests (HOURGLEN_UPDATE_LOOPBACK_HTTP), never in a release.
bool updateOverLoopbackHttp();

} // namespace hourglen
