#pragma once

#include <boost/json/error.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

/// A number written the way the stored format has always had it (JavaScript's number to
/// text): shortest round-trip digits, `7.5`, `15`, `1760000000000`, `1e+21`. Not finite: "null".
std::string formatNumber(double value);
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);

/// Writes JSON text as the stored format and the backup file have it: compact, or
/// indented by `indent` spaces per level with ": " after keys.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out, int indent = 0)
        : m_out(out)
        , m_indent(indent) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    /// Whether values follow one another with no spaces or line breaks.
    bool compact() const { return m_indent == 0; }
    /// Spaces per level, and how many objects and lists are open: where a value written
    /// raw sits, so that its own lines can be indented to match.
    int indent() const { return m_indent; }
    std::size_t depth() const { return m_levels.size(); }
    /// A value already written as JSON text.
    void raw(std::string_view json);

    void string(std::string_view text);
    void number(double value);
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();
    /// Any parsed value, numbers written as above.
    void value(const boost::json::value& v);

    template <class T> void nullable(const std::optional<T>& v) {
        if (v)
            write(*v);
        else
            null();
    }
    void write(const std::string& s) { string(s); }
    void write(std::int64_t v) { integer(v); }
    void write(double v) { number(v); }
    void write(bool v) { boolean(v); }

private:
    void beforeValue();
    void newline();

    struct Level {
        bool first = true;
    };
    std::string& m_out;
    int m_indent;
    bool m_afterKey = false;
    std::vector<Level> m_levels;
};

/// Appends the text as a JSON string literal with JSON.stringify's escapes.
void appendQuoted(std::string& out, std::string_view text);
/// The same literal stored at `at`, which has room for `quotedBound(text)` bytes; returns
/// where it ends.
char* storeQuoted(char* at, std::string_view text);
constexpr std::size_t quotedBound(std::string_view text) {
    return 6 * text.size() + 2;
}

/// The text with every escape of half a surrogate pair read as U+FFFD ("\\ufffd", the
/// escape's length), or nothing when there is none. parseJsonValue reads text through it.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text);
/// The number written as `text`, correctly rounded; `parsed` (a JSON parser's reading of
/// it) when out of range.
double preciseDouble(double parsed, std::string_view text);

/// Parses JSON text as boost::json::parse does, numbers read correctly rounded as
/// JSON.parse reads them. A null value and `ec` set on failure.
boost::json::value parseJsonValue(std::string_view text, boost::json::error_code& ec,
                                  boost::json::storage_ptr sp = {});

/// Parses JSON text (RFC 8259, as JSON.parse accepts it). Never throws; on failure gives
/// nothing and, when asked, a short description of the fault.
std::optional<boost::json::value> parseJson(std::string_view text, std::string* error = nullptr);

/// Compact text of any value, numbers written as above.
std::string writeJson(const boost::json::value& v, int indent = 0);

} // namespace hourglen
