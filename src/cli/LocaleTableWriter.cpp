// Run at build time: writes, for every locale Qt knows, how the window writes a time of day
// there, so that hourglen-cli reads the locale as the window does without loading Qt.

#include "shell/LocaleTime.h"

#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A C++ string literal of UTF-8 text; octal escapes, as they never run into the next byte.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '?') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    // The names a locale variable gives, as the window's QLocale reads them: each language
    // alone (its likeliest territory) and with each territory Qt has for it.
    std::map<std::string, hourglen::TimeOfDayConvention> rows;
    rows.emplace("C", hourglen::timeOfDayConventionOf(QLocale::c()));
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        if (locale.language() == QLocale::C)
            continue;
        const QString language = QLocale::languageToCode(locale.language());
        const QString territory = QLocale::territoryToCode(locale.territory());
        for (const QString& name : {language, language + u'_' + territory})
            if (!name.isEmpty() && !name.endsWith(u'_'))
                rows.emplace(name.toStdString(), hourglen::timeOfDayConventionOf(QLocale(name)));
    }

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Written by hourglen-locale-table at build time; sorted by name.\n", out);
    for (const auto& [name, convention] : rows)
        std::fprintf(out, "{%s, %s, %s, %s},\n", literal(name).c_str(),
                     convention.twelveHour ? "true" : "false", literal(convention.am).c_str(),
                     literal(convention.pm).c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
