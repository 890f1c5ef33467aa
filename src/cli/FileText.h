#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hourglen::cli {

/// The whole text of a file, mapped into memory when it is a regular file (no copy, and the
/// pages are read in one go) and read into a string otherwise (a pipe, a terminal).
class FileText {
public:
    /// Reads the file; on failure gives an empty text and says why in `why`.
    static FileText read(const std::string& path, std::string& why);

    FileText() = default;
    FileText(FileText&& other) noexcept;
    FileText& operator=(FileText&& other) noexcept;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText();

    std::string_view text() const {
        return m_map ? std::string_view(m_map, m_size) : std::string_view(m_copy);
    }

private:
    char* m_map = nullptr;
    std::size_t m_size = 0;
    std::string m_copy;
};

/// Memory for a parsed JSON tree of about `bytes`, with its pages made ready in one go
/// rather than one fault at a time. Falls back to nothing (the caller's own allocator)
/// when the system refuses.
class ParseArena {
public:
    explicit ParseArena(std::size_t bytes);
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;
    ~ParseArena();

    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace hourglen::cli
