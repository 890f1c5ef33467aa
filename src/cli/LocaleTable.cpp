/*
 * Turns a locale name into its time of day convention by a binary search in a table compiled into
 * the program. The name is cut into language and territory, brought to the table's letter case,
 * and looked up from the most exact key to the least: language with territory, language alone,
 * then C. The two environment functions only choose which name goes in. The table is constant, so
 * the calls share no changing state and need no order.
 */
#include "LocaleTable.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace hourglen::cli {

namespace {

struct Row {
    std::string_view name; // language, or language_TERRITORY, as Qt spells them
    bool twelveHour;
    std::string_view am;
    std::string_view pm;
};

constexpr Row ROWS[] = {
#include "LocaleTableRows.inc"
};

const Row* find(std::string_view name) {
    // The search relies on ROWS being sorted by name in byte order. It yields the first name not
    // less than the key, so the equality test below is what turns a near miss into null.
    const Row* at = std::lower_bound(std::begin(ROWS), std::end(ROWS), name,
                                     [](const Row& row, std::string_view key) { return row.name < key; });
    return at != std::end(ROWS) && at->name == name ? at : nullptr;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

TimeOfDayConvention localeTimeOfDay(std::string_view name) {
    // language[_Script][_TERRITORY][.codeset][@modifier], as QLocale splits it; the codeset
    // and the modifier change nothing here, and neither does the script in practice.
    name = name.substr(0, name.find_first_of(".@"));
    std::string parts[3];
    std::size_t count = 0;
    for (char c : name) {
        if (c == '_' || c == '-') {
            // There is room for three parts, so the third separator ends the reading before a
            // fourth part could be written past the array.
            if (++count == std::size(parts))
                break;
        } else {
            parts[count] += c;
        }
    }
    std::string language = parts[0];
    std::transform(language.begin(), language.end(), language.begin(), lower);
    // A second part of four characters is taken for a script: zh_Hant_TW gives TW, en_AU gives AU.
    std::string territory = parts[1].size() == 4 ? parts[2] : parts[1];
    std::transform(territory.begin(), territory.end(), territory.begin(), upper);

    const Row* row = nullptr;
    if (!territory.empty())
        row = find(language + "_" + territory);
    if (!row)
        row = find(language);
    if (!row)
        row = find("C");
    if (!row)
        return {};
    return {row->twelveHour, std::string(row->am), std::string(row->pm)};
}

TimeOfDayConvention environmentTimeOfDay(const char* lcAll, const char* lcTime, const char* lang) {
    for (const char* name : {lcAll, lcTime, lang})
        if (name && *name)
            return localeTimeOfDay(name);
    return localeTimeOfDay("C");
}

TimeOfDayConvention systemTimeOfDay() {
    return environmentTimeOfDay(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
}

} // namespace hourglen::cli
