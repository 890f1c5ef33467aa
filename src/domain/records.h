#pragma once

#include "json.h"
#include "types.h"

#include <boost/json/value.hpp>

#include <optional>

namespace hourglen {

// One record of a stored list, read and written as the stored document has it: what the
// change journal keeps of a record that changed.

/// Reads a stored record leniently, as a list element of the document is read; nothing
/// when it cannot be read as one.
template <class T> [[nodiscard]] std::optional<T> readRecord(const boost::json::value& v, Millis now);
template <> std::optional<Client> readRecord<Client>(const boost::json::value& v, Millis now);
template <> std::optional<Project> readRecord<Project>(const boost::json::value& v, Millis now);
template <> std::optional<Task> readRecord<Task>(const boost::json::value& v, Millis now);
template <> std::optional<Entry> readRecord<Entry>(const boost::json::value& v, Millis now);
template <> std::optional<Plan> readRecord<Plan>(const boost::json::value& v, Millis now);

void writeRecord(JsonWriter& w, const Client& c);
void writeRecord(JsonWriter& w, const Project& p);
void writeRecord(JsonWriter& w, const Task& t);
void writeRecord(JsonWriter& w, const Entry& e);
void writeRecord(JsonWriter& w, const Plan& p);

/// Writes the members of `extra` into the object being written.
void writeExtraMembers(JsonWriter& w, const Extra& extra);

} // namespace hourglen
