#pragma once

#include <string_view>

namespace hourglen {

/// The program's fixed facts.
inline constexpr std::string_view PRODUCT_NAME = "Hourglen";
inline constexpr std::string_view PRODUCT_DESCRIPTION = "A small ledger of where the hours went";
/// Reverse-domain identifier: names the desktop entry and the instance socket.
inline constexpr std::string_view APP_ID = "app.hourglen.Hourglen";

/// The version the build was made from, "2.3.10".
std::string_view appVersion();

} // namespace hourglen
