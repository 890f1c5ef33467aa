/*
 * Finds the name of the time zone in use from the TZ value, the target of the etc/localtime link
 * or the first line of etc/timezone, in that order. Each candidate must pass plausibleName()
 * before it is returned, and one from TZ must also exist in the zone database under `root`;
 * otherwise the next source is tried.
 */
#include "SystemZone.h"

#include <fstream>
#include <system_error>

namespace hourglen {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ZONEINFO = "zoneinfo/";

// A zone name as the zone database spells one: "Europe/London", "UTC", "America/Argentina/Salta".
bool plausibleName(std::string_view name) {
    // The name is joined to a path in isZoneFile(): a leading "/" would replace the whole path and
    // ".." would climb out of the database.
    if (name.empty() || name.front() == '/' || name.back() == '/' ||
        name.find("..") != std::string_view::npos)
        return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                  c == '_' || c == '-' || c == '+';
        if (!ok)
            return false;
    }
    return true;
}

// The name after the last "zoneinfo/" of a path, without the "posix/" or "right/" trees.
std::string nameFromPath(std::string_view path) {
    auto at = path.rfind(ZONEINFO);
    if (at == std::string_view::npos)
        return {};
    std::string_view name = path.substr(at + ZONEINFO.size());
    for (std::string_view tree : {"posix/", "right/"})
        if (name.substr(0, tree.size()) == tree)
            name.remove_prefix(tree.size());
    return std::string(name);
}

bool isZoneFile(const fs::path& root, std::string_view name) {
    std::error_code ec;
    return fs::is_regular_file(root / "usr/share/zoneinfo" / std::string(name), ec);
}

} // namespace

Nullable<std::string> timeZoneName(const char* tz, const fs::path& root) {
    // A rule such as "CET-1CEST" has the letters of a name, so the file check is what turns it
    // away here.
    if (tz && *tz)
        if (Nullable<std::string> name = zoneNamedBy(tz); name && isZoneFile(root, *name))
            return name;
    return systemTimeZoneName(root);
}

Nullable<std::string> systemTimeZoneName(const fs::path& root) {
    std::error_code ec;
    // Reads the link's own text without following it. Where localtime is a plain file this sets
    // `ec`, and etc/timezone is asked.
    fs::path link = fs::read_symlink(root / "etc/localtime", ec);
    if (!ec) {
        std::string name = nameFromPath(link.string());
        if (plausibleName(name))
            return name;
    }
    std::ifstream file(root / "etc/timezone");
    std::string line;
    if (file && std::getline(file, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        if (plausibleName(line))
            return line;
    }
    return std::nullopt;
}

Nullable<std::string> zoneNamedBy(std::string_view tz) {
    if (!tz.empty() && tz.front() == ':')
        tz.remove_prefix(1);
    // A path without "zoneinfo/" becomes an empty name, which the check below refuses.
    std::string name = !tz.empty() && tz.front() == '/' ? nameFromPath(tz) : std::string(tz);
    if (!plausibleName(name))
        return std::nullopt;
    return name;
}

bool plausibleZoneName(std::string_view name) {
    return plausibleName(name);
}

} // namespace hourglen
