#pragma once

#include "domain/types.h"

#include <string>

namespace hourglen::testing {

/// A deterministic ten-year ledger: about 25,000 entries over 40 projects and 300 tasks,
/// breaks on one entry in five, notes with non-ASCII text, and 520 weekly plans. The same
/// document on every machine, whatever its time zone.
Db makeTenYearLedger();

/// The ledger's stored text, written once to `path` (made when missing) and read back.
std::string tenYearLedgerText(const std::string& path);

/// Where the generated ledger is kept: bench/data/ten-year.json beside the sources.
std::string defaultLedgerPath();

} // namespace hourglen::testing
