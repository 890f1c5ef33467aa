/*
 * Turns starting at login on and off by writing or removing one desktop entry in the folder given
 * to the constructor. That file is the only record of the choice: isEnabled asks the disk each
 * time, so a change made outside the program is seen at the next call.
 */
#include "Autostart.h"

#include "AppInfo.h"
#include "TextFile.h"

#include <system_error>

namespace hourglen {

namespace {

// An Exec argument quoted as desktop entries require: inside double quotes, with the
// reserved characters escaped and "%" doubled.
std::string quoteExec(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        // The text is unescaped twice, first as a desktop entry string and then as a quoted
        // argument, so a$b is written as a\\$b, with two backslashes.
        if (c == '\\')
            out += "\\\\\\\\"; // a literal backslash takes four
        else if (c == '"' || c == '`' || c == '$')
            out += std::string("\\\\") + c;
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

} // namespace

std::string autostartEntry(const std::string& executable) {
    std::string entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=" + std::string(PRODUCT_NAME) + "\n";
    entry += "Comment=" + std::string(PRODUCT_DESCRIPTION) + "\n";
    entry += "Exec=" + quoteExec(executable) + "\n";
    entry += "Terminal=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    return entry;
}

Autostart::Autostart(std::filesystem::path folder, std::string executable)
    : m_folder(std::move(folder))
    , m_executable(std::move(executable)) {
}

std::filesystem::path Autostart::entryPath() const {
    return m_folder / (std::string(APP_ID) + ".desktop");
}

bool Autostart::isEnabled() const {
    std::error_code ec;
    // A check that fails counts as not enabled instead of throwing.
    return std::filesystem::exists(entryPath(), ec);
}

Reply<> Autostart::setEnabled(bool enabled) {
    std::error_code ec;
    if (!enabled) {
        // Removing a file that is not there sets no error, so disabling twice succeeds.
        std::filesystem::remove(entryPath(), ec);
        return ec ? Reply<>::fail(osErrorText(ec.value())) : Reply<>::ok();
    }
    std::filesystem::create_directories(m_folder, ec);
    if (ec)
        return Reply<>::fail(osErrorText(ec.value()));
    return writeTextFile(entryPath().string(), autostartEntry(m_executable));
}

} // namespace hourglen
