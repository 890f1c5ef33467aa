/*
 * Checks how lines are appended to the shared folder and read back, below the level of records and
 * merging. A SyncFolder appends to a month file under its own device id and remembers how far it
 * has read in the files there, so readNew returns a line once until rewind. Most tests let "aaaa"
 * write and "bbbb" read. writeRaw adds bytes behind the class's back, to play interrupted writes,
 * file-syncing engines and other devices.
 */
#include "core/SyncFolder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace hourglen;
using namespace hourglen::testing;
namespace fs = std::filesystem;

namespace {

constexpr Millis NOW = 1'797'600'000'000; // 18 December 2026, UTC

// Appends, so several calls can build up one line piece by piece. Binary mode keeps line ends as
// given on every platform, and the stream closes on return, so a reader sees the bytes straight
// away.
void writeRaw(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

std::vector<std::string> texts(const SyncRead& read) {
    std::vector<std::string> out;
    for (const SyncFileLine& line : read.lines)
        out.push_back(line.file + ":" + line.text);
    return out;
}

TEST(SyncFolderTest, namesAMonthFileAndReadsOnlyLogsNotTheEnginesOwnFiles) {
    EXPECT_EQ(syncMonthFile(NOW), "2026-12.jsonl");
    // 18 December plus 14 days is 1 January, so both the month and the year in the name must
    // change.
    EXPECT_EQ(syncMonthFile(NOW + 14 * DAY), "2027-01.jsonl");
    struct Case {
        const char* name;
        bool log;
    };
    const Case cases[] = {
        {"2026-12.jsonl", true},
        {"2026-12.sync-conflict-20261218-101010-ABCDEFG.jsonl", true}, // its records are read too
        {".syncthing.2026-12.jsonl.tmp", false},
        {"~syncthing~2026-12.jsonl.tmp", false},
        {".~lock.2026-12.jsonl#", false},
        {".stfolder", false},
        {"2026-12.jsonl.tmp", false},
        {"notes.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSyncLog(c.name), c.log) << c.name;
}

TEST(SyncFolderTest, readsEachCompleteLineOnceAndWaitsForALineStillBeingWritten) {
    TempFolder shared;
    SyncFolder a(shared.path(), "aaaa"), b(shared.path(), "bbbb");
    ASSERT_TRUE(a.append({"one", "two"}, NOW));
    EXPECT_EQ(texts(b.readNew(false)),
              (std::vector<std::string>{"aaaa/2026-12.jsonl:one", "aaaa/2026-12.jsonl:two"}));
    EXPECT_TRUE(b.readNew(false).lines.empty());

    // Half a line, as an engine copies a file while its writer appends.
    const fs::path file = shared.path() / "devices" / "aaaa" / "2026-12.jsonl";
    writeRaw(file, "thr");
    // Without a line end "thr" is held back, and the reading position must stay before it. Had the
    // reader moved past, the next read would give "ee" instead of "three".
    EXPECT_TRUE(b.readNew(false).lines.empty());
    writeRaw(file, "ee\n");
    EXPECT_EQ(texts(b.readNew(false)), (std::vector<std::string>{"aaaa/2026-12.jsonl:three"}));

    // A conflict copy beside it is read whole; the engine's temporary files are not.
    writeRaw(shared.path() / "devices" / "aaaa" / "2026-12.sync-conflict-20261218-101010-ABCDEFG.jsonl",
             "one\nfour\n");
    writeRaw(shared.path() / "devices" / "aaaa" / ".syncthing.2026-12.jsonl.tmp", "five\n");
    writeRaw(shared.path() / ".stfolder" / "x.jsonl", "six\n");
    std::vector<std::string> got = texts(b.readNew(false));
    // The two lines are "one" and "four" from the conflict copy; "one" comes again because places
    // are kept by file, not by content. "five" sits in a temporary file and "six" lies outside
    // "devices".
    EXPECT_EQ(got.size(), 2u);

    // A reader started afresh reads everything again.
    b.rewind();
    // Three lines from the month file and two from the conflict copy make five.
    EXPECT_EQ(b.readNew(false).lines.size(), 5u);
}

TEST(SyncFolderTest, aWriterKilledMidLineLeavesOneBadLineAndNoGoodLineGluedToIt) {
    TempFolder shared;
    SyncFolder a(shared.path(), "aaaa"), b(shared.path(), "bbbb");
    ASSERT_TRUE(a.append({"one"}, NOW));
    writeRaw(shared.path() / "devices" / "aaaa" / "2026-12.jsonl", "{\"v\":1,\"hl");
    // The broken line has no line end, so append must finish it before writing "two"; otherwise
    // both would be read as one bad line and "two" would be lost.
    ASSERT_TRUE(a.append({"two"}, NOW));
    EXPECT_EQ(texts(b.readNew(false)),
              (std::vector<std::string>{"aaaa/2026-12.jsonl:one", "aaaa/2026-12.jsonl:{\"v\":1,\"hl",
                                        "aaaa/2026-12.jsonl:two"}));
}

TEST(SyncFolderTest, reportsFilesItCannotReadAndStillReadsTheOthers) {
    TempFolder shared;
    SyncFolder a(shared.path(), "aaaa"), b(shared.path(), "bbbb");
    ASSERT_TRUE(a.append({"good"}, NOW));
    // A huge file (sparse: it takes no room) and a line longer than any Hourglen writes.
    const fs::path huge = shared.path() / "devices" / "cccc" / "2026-11.jsonl";
    writeRaw(huge, "x\n");
    // One byte over the limit is enough for the whole file to be refused, including the short line
    // at its start.
    fs::resize_file(huge, SYNC_FILE_MAX + 1);
    // Here only the overlong line is dropped; "after" in the same file must still arrive.
    writeRaw(shared.path() / "devices" / "dddd" / "2026-12.jsonl",
             std::string(SYNC_LINE_MAX + 1, 'y') + "\nafter\n");

    SyncRead read = b.readNew(false);
    std::vector<std::string> got = texts(read);
    // Directories are listed in no fixed order, so the lines are sorted before comparing. The two
    // faults are joined into one string for the same reason.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"aaaa/2026-12.jsonl:good", "dddd/2026-12.jsonl:after"}));
    ASSERT_EQ(read.faults.size(), 2u);
    std::string all = read.faults[0] + read.faults[1];
    EXPECT_NE(all.find("cccc/2026-11.jsonl is 257 MB"), std::string::npos) << all;
    EXPECT_NE(all.find("longer than any Hourglen writes"), std::string::npos) << all;
}

TEST(SyncFolderTest, aMissingFolderIsSaidAndNothingIsWritten) {
    TempFolder parent;
    const fs::path shared = parent.path() / "Sync";
    SyncFolder a(shared, "aaaa");
    EXPECT_TRUE(a.readNew(true).missing);
    std::string why;
    EXPECT_FALSE(a.append({"one"}, NOW, &why));
    EXPECT_NE(why.find("cannot be found"), std::string::npos);
    // Neither reading nor the failed append may create the folder, since a missing one may just be
    // unmounted.
    EXPECT_FALSE(fs::exists(shared));
}

TEST(SyncFolderTest, findsLinesUnderItsOwnIdThatItDidNotWrite) {
    TempFolder shared;
    SyncFolder a(shared.path(), "aaaa");
    ASSERT_TRUE(a.append({"one"}, NOW));
    EXPECT_TRUE(a.readNew(false).foreignInOwn.empty());
    // Half a line of its own, from a write killed midway, is not another computer's.
    writeRaw(shared.path() / "devices" / "aaaa" / "2026-12.jsonl", "{\"v\":1,");
    EXPECT_TRUE(a.readNew(false).foreignInOwn.empty());
    // A copy of this computer writing as it.
    SyncFolder clone(shared.path(), "aaaa");
    ASSERT_TRUE(clone.append({"other"}, NOW));
    EXPECT_EQ(a.readNew(false).foreignInOwn, (std::vector<std::string>{"aaaa/2026-12.jsonl"}));
}

} // namespace
