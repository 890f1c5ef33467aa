#pragma once

#include "json.h"
#include "types.h"

#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hourglen {

// Reading and writing the stored document.
//
// Reading is lenient and loses nothing: members a record does not know are kept and
// written back after the known ones; a list element that cannot be read as its record
// (not an object, a required member missing, a known member of the wrong type or an
// unknown enumeration value) is kept verbatim, written back after the readable elements
// of its list, and ignored by every computation. Missing optional members take their
// defaults. A `Millis` with a fraction is read to the nearest millisecond; an instant
// beyond ±8.64e15 ms (no calendar reaches it) does not read. A setting whose stored value
// cannot be used (the wrong type, an unknown choice) takes its default in memory, or is
// left out of a nested record as if missing, and its stored value is written back
// unchanged in its place until the setting is changed (`Unread`).

/// Settings with the known bad default of the first release put right: quiet hours of
/// exactly 18:30 to 08:30 become 22:00 to 07:00.
[[nodiscard]] Settings repairSettings(Settings settings);

/// A parsed JSON value accepted as a ledger and brought to the current shape, or null
/// when it is not a ledger at all (not an object, or neither `entries` nor `projects` a list).
[[nodiscard]] Db coerceDatabase(const boost::json::value& value, Millis now);

/// The document as stored: compact JSON, fields in stored order.
[[nodiscard]] std::string serializeDatabase(const Database& db);
/// Whether `text` is exactly what serializeDatabase writes for the document, found
/// without a second copy of the text.
[[nodiscard]] bool serializesTo(const Database& db, std::string_view text);
/// Writes the document through a writer (compact or indented).
void writeDatabase(JsonWriter& w, const Database& db);
/// The same, calling `afterEntry` after each readable entry: a chance to pass on what has
/// been written so far, so that a long document is never held whole.
void writeDatabase(JsonWriter& w, const Database& db, const std::function<void()>& afterEntry);
void writeSettings(JsonWriter& w, const Settings& settings);
void writeEntry(JsonWriter& w, const Entry& entry);

/// Reads one settings record (as stored under `settings`), defaults laid under it.
[[nodiscard]] Settings readSettings(const boost::json::value& value);

enum class ParseProblem { None, NotJson, NotLedger };

struct ParsedDatabase {
    Db db; ///< null unless problem is None
    ParseProblem problem = ParseProblem::None;
    std::string detail; ///< the JSON parser's description when not JSON
    /// A list stored as something other than a list, or settings as something other than a
    /// record, was read as empty or as the defaults: what it held is not in `db`.
    bool replacedWhole = false;
};

/// Parses stored text and coerces it; never throws.
[[nodiscard]] ParsedDatabase parseDatabase(std::string_view text, Millis now);

/// A file that may be a backup file or a stored document, read once, its ledger's entries
/// straight from the parser as parseDatabase reads them.
struct ParsedLedgerFile {
    ParseProblem problem = ParseProblem::None; ///< NotJson, or None
    std::string detail;                        ///< the JSON parser's description when not JSON
    /// The top-level `format`, when the text is a record with a text there.
    std::optional<std::string> format;
    /// Whether `format` names a backup file.
    bool backup = false;
    /// A backup file's `database` read as a ledger, or else the whole text read as one;
    /// null when it is not one.
    Db db;
};
[[nodiscard]] ParsedLedgerFile parseLedgerFile(std::string_view text, Millis now);

} // namespace hourglen
