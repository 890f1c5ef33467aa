#include "json.h"

#include "text.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace hourglen {

void appendInteger(std::string& out, std::int64_t value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) { // also -0, which JavaScript writes as 0
        out += '0';
        return;
    }
    // Whole numbers within the exactly representable range: plain digits.
    if (std::abs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    // Shortest round-trip digits, then JavaScript's layout rules (Number::toString).
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    int k = static_cast<int>(digits.size());
    int n = exponent + 1;
    if (negative)
        out += '-';
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        appendInteger(out, std::abs(n - 1));
    }
}

std::string formatNumber(double value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

namespace {

// Which bytes a JSON string literal must escape: controls, the quote and the backslash.
constexpr std::array<bool, 256> MUST_ESCAPE = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<std::size_t>(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Where a run of bytes that can be copied as they are ends: at an escape, or at a byte
// past ASCII, whose sequence is checked before it is copied.
const char* plainRunEnd(const char* p, const char* end) {
    while (p < end && !MUST_ESCAPE[static_cast<unsigned char>(*p)] && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = plainRunEnd(p, end);
    if (run == end) {
        // Most texts need no escape: one growth, one copy.
        out.reserve(out.size() + text.size() + 2);
        out += '"';
        out.append(p, text.size());
        out += '"';
        return;
    }
    out += '"';
    while (p < end) {
        out.append(p, static_cast<std::size_t>(run - p));
        p = run;
        if (p == end)
            break;
        if (static_cast<unsigned char>(*p) >= 0x80) {
            std::size_t skip = 0;
            const std::size_t n =
                wellFormedLength(std::string_view(p, static_cast<std::size_t>(end - p)), 0, skip);
            out.append(n ? std::string_view(p, n) : REPLACEMENT);
            p += n ? n : skip;
            run = plainRunEnd(p, end);
            continue;
        }
        auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
        run = plainRunEnd(p, end);
    }
    out += '"';
}

namespace {

// Whether none of the eight bytes needs an escape: no control, quote or backslash (the
// "has a byte less than" and "has a zero byte" word tests, exact about whether any does).
bool plainWord(std::uint64_t w) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    const std::uint64_t control = (w - ONES * 0x20) & ~w & HIGH;
    const std::uint64_t q = w ^ (ONES * '"');
    const std::uint64_t quote = (q - ONES) & ~q & HIGH;
    const std::uint64_t b = w ^ (ONES * '\\');
    const std::uint64_t backslash = (b - ONES) & ~b & HIGH;
    // Bytes past ASCII go one by one too, so that each sequence is checked.
    return (control | quote | backslash | (w & HIGH)) == 0;
}

// Copies the sequence at `p` when it is well-formed UTF-8, else stores U+FFFD in its place,
// so that what is written always reads back; returns where the next sequence starts.
const char* storeSequence(char*& at, const char* p, const char* end) {
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    std::size_t skip = 0;
    const std::size_t n = wellFormedLength(rest, 0, skip);
    if (n == 0) {
        std::memcpy(at, REPLACEMENT.data(), REPLACEMENT.size());
        at += REPLACEMENT.size();
        return p + skip;
    }
    std::memcpy(at, p, n);
    at += n;
    return p + n;
}

} // namespace

char* storeQuoted(char* at, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    *at++ = '"';
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Eight plain bytes at a time; a word with anything to escape goes byte by byte.
        std::uint64_t word;
        if (end - p >= 8) {
            std::memcpy(&word, p, 8);
            if (plainWord(word)) {
                std::memcpy(at, p, 8);
                at += 8;
                p += 8;
                continue;
            }
        }
        const char* stop = std::min(end, p + 8);
        while (p < stop) {
            const char ch = *p;
            auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80) {
                p = storeSequence(at, p, end);
                continue;
            }
            ++p;
            if (!MUST_ESCAPE[c]) {
                *at++ = ch;
                continue;
            }
            *at++ = '\\';
            switch (c) {
            case '"':
            case '\\':
                *at++ = ch;
                break;
            case '\b':
                *at++ = 'b';
                break;
            case '\f':
                *at++ = 'f';
                break;
            case '\n':
                *at++ = 'n';
                break;
            case '\r':
                *at++ = 'r';
                break;
            case '\t':
                *at++ = 't';
                break;
            default:
                *at++ = 'u';
                *at++ = '0';
                *at++ = '0';
                *at++ = HEX[c >> 4];
                *at++ = HEX[c & 0xF];
            }
        }
    }
    *at++ = '"';
    return at;
}

void JsonWriter::raw(std::string_view json) {
    beforeValue();
    m_out.append(json);
}

void JsonWriter::newline() {
    m_out += '\n';
    m_out.append(m_levels.size() * static_cast<std::size_t>(m_indent), ' ');
}

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    if (!level.first)
        m_out += ',';
    level.first = false;
    if (m_indent > 0)
        newline();
}

void JsonWriter::beginObject() {
    beforeValue();
    m_out += '{';
    m_levels.push_back(Level{});
}

void JsonWriter::endObject() {
    bool empty = m_levels.back().first;
    m_levels.pop_back();
    if (m_indent > 0 && !empty)
        newline();
    m_out += '}';
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out += '[';
    m_levels.push_back(Level{});
}

void JsonWriter::endArray() {
    bool empty = m_levels.back().first;
    m_levels.pop_back();
    if (m_indent > 0 && !empty)
        newline();
    m_out += ']';
}

void JsonWriter::key(std::string_view name) {
    Level& level = m_levels.back();
    const bool first = level.first;
    level.first = false;
    m_afterKey = true;
    if (m_indent == 0 && plainRunEnd(name.data(), name.data() + name.size()) == name.data() + name.size()) {
        // The program's own member names: the comma, the name and the colon in one go.
        m_out.reserve(m_out.size() + name.size() + 4);
        if (!first)
            m_out += ',';
        m_out += '"';
        m_out.append(name);
        m_out.append("\":", 2);
        return;
    }
    if (!first)
        m_out += ',';
    if (m_indent > 0)
        newline();
    appendQuoted(m_out, name);
    m_out += m_indent > 0 ? ": " : ":";
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    appendQuoted(m_out, text);
}

void JsonWriter::number(double value) {
    beforeValue();
    appendNumber(m_out, value);
}

void JsonWriter::integer(std::int64_t value) {
    beforeValue();
    appendInteger(m_out, value);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    m_out += "null";
}

void JsonWriter::value(const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::null:
        null();
        break;
    case boost::json::kind::bool_:
        boolean(v.get_bool());
        break;
    case boost::json::kind::int64:
        integer(v.get_int64());
        break;
    case boost::json::kind::uint64:
        number(static_cast<double>(v.get_uint64()));
        break;
    case boost::json::kind::double_:
        number(v.get_double());
        break;
    case boost::json::kind::string:
        string(v.get_string());
        break;
    case boost::json::kind::array:
        beginArray();
        for (const auto& item : v.get_array())
            value(item);
        endArray();
        break;
    case boost::json::kind::object:
        beginObject();
        for (const auto& member : v.get_object()) {
            key(member.key());
            value(member.value());
        }
        endObject();
        break;
    }
}

double preciseDouble(double parsed, std::string_view text) {
    double exact = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, exact);
    if (ec == std::errc() && at == end)
        return exact;
    return parsed; // out of range keeps the library's infinity or zero
}

namespace {

// Builds values as boost::json::parse does, but reads each fractional or exponent number
// correctly rounded: the library's own reading can be off by one unit in the last place,
// which would make a number change on every load and save.
class PreciseHandler {
public:
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    explicit PreciseHandler(boost::json::storage_ptr sp) { m_stack.reset(std::move(sp)); }

    boost::json::value release() { return m_stack.release(); }

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_object_begin(boost::json::error_code&) { return true; }
    bool on_object_end(std::size_t n, boost::json::error_code&) {
        m_stack.push_object(n);
        return true;
    }
    bool on_array_begin(boost::json::error_code&) { return true; }
    bool on_array_end(std::size_t n, boost::json::error_code&) {
        m_stack.push_array(n);
        return true;
    }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        m_stack.push_chars(s);
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        m_stack.push_key(s);
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        m_stack.push_chars(s);
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        m_stack.push_string(s);
        return true;
    }
    bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
        m_number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code&) {
        m_number.clear();
        m_stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code&) {
        m_number.clear();
        m_stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, boost::json::string_view s, boost::json::error_code&) {
        m_number.append(s.data(), s.size());
        d = preciseDouble(d, m_number);
        m_number.clear();
        m_stack.push_double(d);
        return true;
    }
    bool on_bool(bool b, boost::json::error_code&) {
        m_stack.push_bool(b);
        return true;
    }
    bool on_null(boost::json::error_code&) {
        m_stack.push_null();
        return true;
    }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

private:
    boost::json::value_stack m_stack;
    std::string m_number;
};

} // namespace

namespace {

std::optional<unsigned> hexUnit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool isHigh(std::optional<unsigned> unit) {
    return unit && *unit >= 0xD800 && *unit <= 0xDBFF;
}

bool isLow(std::optional<unsigned> unit) {
    return unit && *unit >= 0xDC00 && *unit <= 0xDFFF;
}

// JavaScript strings may hold half of a surrogate pair (a note cut in the middle of an
// emoji), which JSON.stringify writes as an escape such as "\ud83d" and the parser refuses.
// Each such escape is read as U+FFFD, as lenient readers do, so the rest of the file is
// kept; the replacement has the escape's length. Backslashes only ever begin escapes (one
// outside a string is an error either way), so pairs are walked from the left. Nothing is
// copied when there is nothing to replace.
} // namespace

std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
    std::optional<std::string> out;
    std::size_t i = text.find('\\');
    while (i != std::string_view::npos && i + 1 < text.size()) {
        std::size_t next = i + 2;
        if (text[i + 1] == 'u') {
            const auto unit = hexUnit(text, i + 2);
            next = i + 6;
            bool lone = isLow(unit);
            if (isHigh(unit)) {
                const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                                    isLow(hexUnit(text, i + 8));
                lone = !paired;
                if (paired)
                    next = i + 12;
            }
            if (lone) {
                if (!out)
                    out.emplace(text);
                out->replace(i, 6, "\\ufffd");
            }
        }
        i = next < text.size() ? text.find('\\', next) : std::string_view::npos;
    }
    return out;
}

boost::json::value parseJsonValue(std::string_view text, boost::json::error_code& ec,
                                  boost::json::storage_ptr sp) {
    const std::optional<std::string> mended = withLoneSurrogatesReplaced(text);
    if (mended)
        text = *mended;
    boost::json::basic_parser<PreciseHandler> parser(boost::json::parse_options(), sp);
    std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used < text.size())
        ec = boost::json::error::extra_data;
    if (ec) {
        // Bytes that are not UTF-8 (written by an older version, or by hand) are read as
        // U+FFFD, so that one bad note does not make the whole ledger unreadable.
        if (!isValidUtf8(text)) {
            const std::string valid = validUtf8(text);
            ec = {};
            return parseJsonValue(valid, ec, std::move(sp));
        }
        return nullptr;
    }
    return parser.handler().release();
}

std::optional<boost::json::value> parseJson(std::string_view text, std::string* error) {
    boost::json::error_code ec;
    boost::json::value v = parseJsonValue(text, ec);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return v;
}

std::string writeJson(const boost::json::value& v, int indent) {
    std::string out;
    JsonWriter w(out, indent);
    w.value(v);
    return out;
}

} // namespace hourglen
