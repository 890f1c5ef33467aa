#pragma once

// The files the import tests read in, small enough to read here. They sit apart from the
// test because moc cannot read raw string literals.

namespace hourglen::testing {

// A first-generation file: one category with a subcategory, one entry that was paused
// for an hour inside its two.
const char* const V1_FILE = R"({"format":"time-tracker-backup","formatVersion":1,"data":{
  "categories":[{"id":"c1","name":"Client work","subcategories":[{"id":"s1","name":"Design"}]}],
  "entries":[{"id":"x1","categoryId":"c1","subcategoryId":"s1","note":"sketches","userName":"Sam",
              "startTime":1791363600000,"endTime":1791370800000,"accumulatedMs":3600000}],
  "members":[{"id":"m1","name":"Sam"}]}})";

// The parsed entries came back empty; the raw capture of the old store still has them.
const char* const V1_RAW_CAPTURE = R"({"format":"time-tracker-backup","data":{
  "categories":[{"id":"c1","name":"Client work"}],"entries":[]},
  "rawLocalStorage":{"entries":"[{\"categoryId\":\"c1\",\"startTime\":1791363600000,\"endTime\":1791367200000,\"accumulatedMs\":3600000},{\"categoryId\":\"c1\",\"startTime\":1791370800000,\"endTime\":1791374400000,\"accumulatedMs\":3600000}]"}})";

const char* const V1_PROJECTS_ONLY =
    R"({"format":"time-tracker-backup","data":{"categories":[{"id":"c1","name":"Admin"}],"entries":[]}})";
const char* const V1_EMPTY = R"({"format":"time-tracker-backup","data":{"categories":[],"entries":[]}})";
const char* const V2_NO_ENTRIES = R"({"format":"time-tracker-v2","database":{"projects":[],"entries":[]}})";
const char* const V2_UNREADABLE = R"({"format":"time-tracker-v2","database":"lost"})";
const char* const V2_WITHOUT_DATABASE = R"({"format":"time-tracker-v2"})";
const char* const NOT_JSON = "Date,Project\n2026-10-08,Admin";
const char* const SOMETHING_ELSE = R"({"name":"a list of groceries","items":["eggs"]})";

} // namespace hourglen::testing
