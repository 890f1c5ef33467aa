// Writes the ten-year ledger as a Timewarrior data folder: one interval per stretch of
// worked time (an entry less its breaks), tagged with the project's name, so that
// `timew summary :all` reads the same intervals as `hourglen-cli export daily`.
// With a second folder, also stores the ledger there as Hourglen's data folder, its last
// change now, so that both programs start from the same ten years.
// Usage: bench_TimewData FOLDER [HOURGLEN-DATA-FOLDER]

#include "support/LedgerGenerator.h"

#include "domain/document.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace hourglen;

namespace {

namespace fs = std::filesystem;

struct Interval {
    Millis from;
    Millis to;
    std::string tag;
};

std::string utc(Millis ts, const char* format) {
    std::time_t secs = static_cast<std::time_t>(ts / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

std::string quoted(const std::string& tag) {
    std::string out = "\"";
    for (char c : tag) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The worked stretches of an entry: its span with the breaks cut out.
std::vector<std::pair<Millis, Millis>> workedStretches(const Entry& e) {
    std::vector<std::pair<Millis, Millis>> cuts;
    Millis end = e.end.value_or(e.start);
    for (const Break& b : e.breaks)
        cuts.emplace_back(std::max(b.from, e.start), std::min(b.to.value_or(end), end));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::pair<Millis, Millis>> out;
    Millis cursor = e.start;
    for (auto [from, to] : cuts) {
        if (from > cursor)
            out.emplace_back(cursor, from);
        cursor = std::max(cursor, to);
    }
    if (end > cursor)
        out.emplace_back(cursor, end);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: bench_TimewData FOLDER [HOURGLEN-DATA-FOLDER]\n";
        return 2;
    }
    fs::path folder = argv[1];
    Db db = parseDatabase(testing::tenYearLedgerText(testing::defaultLedgerPath()), 0).db;
    std::unordered_map<std::string, std::string> names;
    for (const Project& p : db->projects)
        names.emplace(p.id, p.name);

    std::vector<Interval> intervals;
    for (const Entry& e : db->entries) {
        auto name = names.find(e.projectId);
        std::string tag = name == names.end() ? "(deleted project)" : name->second;
        for (auto [from, to] : workedStretches(e))
            intervals.push_back({from, to, tag});
    }
    std::sort(intervals.begin(), intervals.end(),
              [](const Interval& a, const Interval& b) { return a.from < b.from; });

    fs::create_directories(folder / "data");
    std::ofstream(folder / "timewarrior.cfg") << "verbose = off\n";
    std::map<std::string, std::ofstream> files;
    for (const Interval& i : intervals) {
        std::string month = utc(i.from, "%Y-%m");
        auto it = files.find(month);
        if (it == files.end())
            it = files.emplace(month, std::ofstream(folder / "data" / (month + ".data"))).first;
        it->second << "inc " << utc(i.from, "%Y%m%dT%H%M%SZ") << " - " << utc(i.to, "%Y%m%dT%H%M%SZ") << " # "
                   << quoted(i.tag) << "\n";
    }
    if (argc == 3) {
        OpenedStore opened = openStore(argv[2]);
        auto now = std::make_shared<Database>(*db);
        now->updatedAt = systemNow();
        if (!opened.store || !LocalStorageRepository(opened.store).save(now).ok()) {
            std::cerr << "could not store the ledger in " << argv[2] << "\n";
            return 1;
        }
    }
    std::cout << intervals.size() << " intervals from " << db->entries.size() << " entries in "
              << files.size() << " monthly files\n";
    return 0;
}
