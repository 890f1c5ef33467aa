#pragma once

#include "core/Shell.h"

#include <filesystem>
#include <string>

namespace hourglen {

/// The desktop entry that starts `executable` at login, with no arguments.
std::string autostartEntry(const std::string& executable);

/// Launch at login through an XDG autostart entry in `folder` (~/.config/autostart).
/// Off until the person turns it on.
class Autostart {
public:
    Autostart(std::filesystem::path folder, std::string executable);

    bool isEnabled() const;
    Reply<> setEnabled(bool enabled);
    std::filesystem::path entryPath() const;

private:
    std::filesystem::path m_folder;
    std::string m_executable;
};

} // namespace hourglen
