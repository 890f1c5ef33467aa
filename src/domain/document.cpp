#include "document.h"
#include "exports.h"
#include "records.h"

#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace hourglen {

namespace json = boost::json;

namespace {

// ---- Reading ---------------------------------------------------------------------------

std::optional<double> asNumber(const json::value& v) {
    switch (v.kind()) {
    case json::kind::int64:
        return static_cast<double>(v.get_int64());
    case json::kind::uint64:
        return static_cast<double>(v.get_uint64());
    case json::kind::double_:
        // A number too large for a double reads as infinite and is written as null;
        // reading it as missing keeps a load followed by a save stable.
        if (!std::isfinite(v.get_double()))
            return std::nullopt;
        return v.get_double();
    default:
        return std::nullopt;
    }
}

// A number that is not finite is written as null, so it reads as null where null is allowed.
bool isNonFinite(const json::value& v) {
    return v.is_double() && !std::isfinite(v.get_double());
}

std::optional<Millis> asMillis(const json::value& v) {
    switch (v.kind()) {
    case json::kind::int64:
        if (v.get_int64() < -MAX_INSTANT_MS || v.get_int64() > MAX_INSTANT_MS)
            return std::nullopt;
        return v.get_int64();
    case json::kind::uint64:
        if (v.get_uint64() > static_cast<std::uint64_t>(MAX_INSTANT_MS))
            return std::nullopt;
        return static_cast<Millis>(v.get_uint64());
    case json::kind::double_: {
        double d = v.get_double();
        if (!std::isfinite(d) || std::abs(d) > static_cast<double>(MAX_INSTANT_MS))
            return std::nullopt;
        return static_cast<Millis>(std::llround(d));
    }
    default:
        return std::nullopt;
    }
}

// Reads members of one record. Each `read*` returns false when the member is present
// with the wrong type, which makes the whole element unreadable.
// Collects the members a record does not know, copied out of the parse arena.
struct Fields {
    std::shared_ptr<json::object> extra;

    void keep(const json::key_value_pair& kv) {
        if (!extra)
            extra = std::make_shared<json::object>();
        extra->emplace(kv.key(), json::value(kv.value(), json::storage_ptr()));
    }
    Extra take() { return std::move(extra); }
};

bool readString(const json::value& v, std::string& out) {
    if (!v.is_string())
        return false;
    out.assign(v.get_string().data(), v.get_string().size());
    return true;
}

bool readNullableString(const json::value& v, Nullable<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_string())
        return false;
    out.emplace(v.get_string().data(), v.get_string().size());
    return true;
}

bool readBool(const json::value& v, bool& out) {
    if (!v.is_bool())
        return false;
    out = v.get_bool();
    return true;
}

bool readMillis(const json::value& v, Millis& out) {
    auto m = asMillis(v);
    if (!m)
        return false;
    out = *m;
    return true;
}

bool readNullableMillis(const json::value& v, Nullable<Millis>& out) {
    if (v.is_null() || isNonFinite(v)) {
        out.reset();
        return true;
    }
    auto m = asMillis(v);
    if (!m)
        return false;
    out = *m;
    return true;
}

bool readNullableNumber(const json::value& v, Nullable<double>& out) {
    if (v.is_null() || isNonFinite(v)) {
        out.reset();
        return true;
    }
    auto n = asNumber(v);
    if (!n)
        return false;
    out = *n;
    return true;
}

bool readStringList(const json::value& v, std::vector<std::string>& out) {
    if (!v.is_array())
        return false;
    out.clear();
    out.reserve(v.get_array().size());
    for (const auto& item : v.get_array()) {
        if (!item.is_string())
            return false;
        out.emplace_back(item.get_string().data(), item.get_string().size());
    }
    return true;
}

std::optional<Break> readBreak(const json::value& v) {
    if (!v.is_object())
        return std::nullopt;
    Break b;
    Fields f;
    bool hasFrom = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        bool ok = true;
        if (k == "from")
            ok = hasFrom = readMillis(kv.value(), b.from);
        else if (k == "to")
            ok = readNullableMillis(kv.value(), b.to);
        else if (k == "label") {
            std::string s;
            ok = readString(kv.value(), s);
            b.label = std::move(s);
        } else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    if (!hasFrom)
        return std::nullopt;
    b.extra = f.take();
    return b;
}

std::optional<Entry> readEntry(const json::value& v, Millis now) {
    if (!v.is_object())
        return std::nullopt;
    Entry e;
    e.source = EntrySource::Manual;
    e.confidence = Confidence::Recalled;
    Fields f;
    bool hasId = false, hasProject = false, hasStart = false, hasEnd = false;
    bool hasCreated = false, hasUpdated = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool ok = true;
        if (k == "id")
            ok = hasId = readString(x, e.id);
        else if (k == "projectId")
            ok = hasProject = readString(x, e.projectId);
        else if (k == "taskId")
            ok = readNullableString(x, e.taskId);
        else if (k == "note")
            ok = readString(x, e.note);
        else if (k == "tags")
            ok = readStringList(x, e.tags);
        else if (k == "billable")
            ok = readBool(x, e.billable);
        else if (k == "start")
            ok = hasStart = readMillis(x, e.start);
        else if (k == "end")
            ok = hasEnd = readNullableMillis(x, e.end);
        else if (k == "breaks") {
            ok = x.is_array();
            if (ok) {
                e.breaks.reserve(x.get_array().size());
                for (const auto& item : x.get_array()) {
                    auto b = readBreak(item);
                    if (!b) {
                        ok = false;
                        break;
                    }
                    e.breaks.push_back(std::move(*b));
                }
            }
        } else if (k == "source") {
            auto s = x.is_string() ? entrySourceFrom(x.get_string()) : std::nullopt;
            ok = s.has_value();
            if (ok)
                e.source = *s;
        } else if (k == "confidence") {
            auto c = x.is_string() ? confidenceFrom(x.get_string()) : std::nullopt;
            ok = c.has_value();
            if (ok)
                e.confidence = *c;
        } else if (k == "createdAt")
            ok = hasCreated = readMillis(x, e.createdAt);
        else if (k == "updatedAt")
            ok = hasUpdated = readMillis(x, e.updatedAt);
        else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    // A missing end must not silently turn a record into a running timer.
    if (!hasId || !hasProject || !hasStart || !hasEnd)
        return std::nullopt;
    if (!hasCreated)
        e.createdAt = hasUpdated ? e.updatedAt : now;
    if (!hasUpdated)
        e.updatedAt = e.createdAt;
    e.extra = f.take();
    return e;
}

// ---- Reading the stored text in one pass --------------------------------------------------
//
// Nearly all of a ledger is its entries, and nearly every stored entry is exactly what
// writeEntry wrote. Such entries are read straight from the parser's events, without a
// value tree; the rest of the document is built as a tree and read as above. An entry
// that is anything else (a member it does not know, one twice, a required one missing, a
// wrong type, an element that is not a record) gives up the whole pass, and the text is
// read again the ordinary way, so every lenient rule holds as it always has.

enum Member : unsigned {
    MId = 1 << 0,
    MProject = 1 << 1,
    MTask = 1 << 2,
    MNote = 1 << 3,
    MTags = 1 << 4,
    MBillable = 1 << 5,
    MStart = 1 << 6,
    MEnd = 1 << 7,
    MBreaks = 1 << 8,
    MSource = 1 << 9,
    MConfidence = 1 << 10,
    MCreated = 1 << 11,
    MUpdated = 1 << 12,
    // Members of a break.
    MFrom = 1 << 13,
    MTo = 1 << 14,
    MLabel = 1 << 15,
};

unsigned entryMember(std::string_view k) {
    static constexpr std::pair<std::string_view, Member> known[] = {
        {"id", MId},
        {"projectId", MProject},
        {"taskId", MTask},
        {"note", MNote},
        {"tags", MTags},
        {"billable", MBillable},
        {"start", MStart},
        {"end", MEnd},
        {"breaks", MBreaks},
        {"source", MSource},
        {"confidence", MConfidence},
        {"createdAt", MCreated},
        {"updatedAt", MUpdated},
    };
    for (const auto& [name, m] : known)
        if (k == name)
            return m;
    return 0;
}

unsigned breakMember(std::string_view k) {
    if (k == "from")
        return MFrom;
    if (k == "to")
        return MTo;
    return k == "label" ? MLabel : 0u;
}

class LedgerHandler {
public:
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    /// `inBackupToo`: the entries may also be those of a backup file's `database`.
    LedgerHandler(json::storage_ptr sp, Millis now, bool inBackupToo = false)
        : m_now(now)
        , m_inBackupToo(inBackupToo) {
        m_stack.reset(std::move(sp));
    }

    json::value release() { return m_stack.release(); }
    /// The entries read from the events, when the document's `entries` was a list.
    std::optional<List<Entry>::Refs>& entries() { return m_entries; }
    bool gaveUp() const { return m_gaveUp; }
    /// Whether the entries read were those of a backup file's `database`.
    bool entriesInDatabase() const { return m_base == 1; }

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }

    bool on_object_begin(json::error_code& ec) {
        ++m_depth;
        if (!m_inEntries) {
            m_entriesNext = false;
            return true;
        }
        if (m_depth == m_base + 3) { // an element of the entries
            m_entry = Entry();
            m_entry.source = EntrySource::Manual;
            m_entry.confidence = Confidence::Recalled;
            m_seen = 0;
            return true;
        }
        if (m_depth == m_base + 5 && m_member == MBreaks) {
            m_break = Break();
            m_seenInBreak = 0;
            return true;
        }
        return giveUp(ec);
    }
    bool on_object_end(std::size_t n, json::error_code& ec) {
        --m_depth;
        if (!m_inEntries) {
            m_stack.push_object(n);
            return true;
        }
        if (m_depth == m_base + 2)
            return endEntry(ec);
        // The end of a break.
        if (!(m_seenInBreak & MFrom))
            return giveUp(ec);
        m_entry.breaks.push_back(std::move(m_break));
        return true;
    }
    bool on_array_begin(json::error_code& ec) {
        ++m_depth;
        if (!m_inEntries) {
            if (m_entriesNext && m_depth == m_nextBase + 2) {
                m_base = m_nextBase;
                m_inEntries = true;
                m_entries.emplace();
            }
            m_entriesNext = false;
            return true;
        }
        if (m_depth == m_base + 4 && (m_member == MTags || m_member == MBreaks))
            return true;
        return giveUp(ec);
    }
    bool on_array_end(std::size_t n, json::error_code&) {
        --m_depth;
        if (!m_inEntries) {
            m_stack.push_array(n);
            return true;
        }
        if (m_depth == m_base + 1) {
            // The list itself is read by then; the tree holds an empty one in its place.
            m_inEntries = false;
            m_stack.push_array(0);
        }
        return true;
    }

    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        if (!m_inEntries)
            m_stack.push_chars(s);
        m_text.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code& ec) {
        std::string_view key = whole(s);
        if (!m_inEntries) {
            if (m_depth == 1)
                m_inDatabase = m_inBackupToo && key == "database";
            const bool entries = key == "entries" && (m_depth == 1 || (m_depth == 2 && m_inDatabase));
            m_text.clear();
            m_stack.push_key(s);
            if (entries) {
                // A second list of entries is left to the ordinary reading.
                if (m_entries)
                    return giveUp(ec);
                m_entriesNext = true;
                m_nextBase = m_depth - 1;
            }
            return true;
        }
        const int depth = m_depth - m_base;
        unsigned member = depth == 3 ? entryMember(key) : depth == 5 ? breakMember(key) : 0;
        unsigned& seen = depth == 3 ? m_seen : m_seenInBreak;
        m_text.clear();
        if (!member || (seen & member))
            return giveUp(ec);
        seen |= member;
        if (depth == 3)
            m_member = member;
        else
            m_breakMember = member;
        return true;
    }

    bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
        if (!m_inEntries)
            m_stack.push_chars(s);
        else
            m_text.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
        if (!m_inEntries) {
            m_entriesNext = false;
            m_stack.push_string(s);
            return true;
        }
        std::string_view text = whole(s);
        bool ok = true;
        const int depth = m_depth - m_base;
        if (depth == 4 && m_member == MTags)
            m_entry.tags.emplace_back(text);
        else if (depth == 5)
            ok = m_breakMember == MLabel && (m_break.label.emplace(text), true);
        else if (depth == 3) {
            if (m_member == MId)
                m_entry.id.assign(text);
            else if (m_member == MProject)
                m_entry.projectId.assign(text);
            else if (m_member == MTask)
                m_entry.taskId.emplace(text);
            else if (m_member == MNote)
                m_entry.note.assign(text);
            else if (m_member == MSource) {
                auto source = entrySourceFrom(text);
                ok = source.has_value();
                if (ok)
                    m_entry.source = *source;
            } else if (m_member == MConfidence) {
                auto confidence = confidenceFrom(text);
                ok = confidence.has_value();
                if (ok)
                    m_entry.confidence = *confidence;
            } else
                ok = false;
        } else
            ok = false;
        m_text.clear();
        return ok || giveUp(ec);
    }

    bool on_number_part(json::string_view s, json::error_code&) {
        m_number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, json::error_code& ec) {
        m_number.clear();
        if (!m_inEntries) {
            m_entriesNext = false;
            m_stack.push_int64(i);
            return true;
        }
        return instant(json::value(i)) || giveUp(ec);
    }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code& ec) {
        m_number.clear();
        if (!m_inEntries) {
            m_entriesNext = false;
            m_stack.push_uint64(u);
            return true;
        }
        return instant(json::value(u)) || giveUp(ec);
    }
    bool on_double(double d, json::string_view s, json::error_code& ec) {
        m_number.append(s.data(), s.size());
        d = preciseDouble(d, m_number);
        m_number.clear();
        if (!m_inEntries) {
            m_entriesNext = false;
            m_stack.push_double(d);
            return true;
        }
        return instant(json::value(d)) || giveUp(ec);
    }
    bool on_bool(bool b, json::error_code& ec) {
        if (!m_inEntries) {
            m_entriesNext = false;
            m_stack.push_bool(b);
            return true;
        }
        if (m_depth != m_base + 3 || m_member != MBillable)
            return giveUp(ec);
        m_entry.billable = b;
        return true;
    }
    bool on_null(json::error_code& ec) {
        if (!m_inEntries) {
            m_entriesNext = false;
            m_stack.push_null();
            return true;
        }
        return instant(json::value(nullptr)) || giveUp(ec);
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    // A string or key, whole: its parts so far and its last part.
    std::string_view whole(json::string_view last) {
        if (m_text.empty())
            return last;
        m_text.append(last.data(), last.size());
        return m_text;
    }

    // A number or null as the member it is given for reads it; false when it does not.
    bool instant(const json::value& v) {
        if (m_depth == m_base + 5) {
            if (m_breakMember == MFrom)
                return readMillis(v, m_break.from);
            return m_breakMember == MTo && readNullableMillis(v, m_break.to);
        }
        if (m_depth != m_base + 3)
            return false;
        switch (m_member) {
        case MStart:
            return readMillis(v, m_entry.start);
        case MEnd:
            return readNullableMillis(v, m_entry.end);
        case MCreated:
            return readMillis(v, m_entry.createdAt);
        case MUpdated:
            return readMillis(v, m_entry.updatedAt);
        case MTask:
            if (!v.is_null())
                return false;
            m_entry.taskId.reset();
            return true;
        default:
            return false;
        }
    }

    bool endEntry(json::error_code& ec) {
        // A missing end must not silently turn a record into a running timer.
        constexpr unsigned required = MId | MProject | MStart | MEnd;
        if ((m_seen & required) != required)
            return giveUp(ec);
        if (!(m_seen & MCreated))
            m_entry.createdAt = (m_seen & MUpdated) ? m_entry.updatedAt : m_now;
        if (!(m_seen & MUpdated))
            m_entry.updatedAt = m_entry.createdAt;
        m_entries->push_back(std::make_shared<const Entry>(std::move(m_entry)));
        return true;
    }

    bool giveUp(json::error_code& ec) {
        m_gaveUp = true;
        ec = json::error::exception; // any error stops the parser
        return false;
    }

    json::value_stack m_stack;
    Millis m_now;
    int m_depth = 0;
    bool m_inBackupToo = false;
    bool m_inDatabase = false; ///< within the top level's `database`
    int m_base = 0;            ///< the depth of the record holding the entries read
    int m_nextBase = 0;
    bool m_entriesNext = false; ///< the value about to begin is the ledger's `entries`
    bool m_inEntries = false;
    bool m_gaveUp = false;
    std::optional<List<Entry>::Refs> m_entries;
    Entry m_entry;
    Break m_break;
    unsigned m_seen = 0;
    unsigned m_seenInBreak = 0;
    unsigned m_member = 0;
    unsigned m_breakMember = 0;
    std::string m_text;
    std::string m_number;
};

std::optional<Client> readClient(const json::value& v, Millis now) {
    if (!v.is_object())
        return std::nullopt;
    Client c;
    c.createdAt = now;
    Fields f;
    bool hasId = false, hasName = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool ok = true;
        if (k == "id")
            ok = hasId = readString(x, c.id);
        else if (k == "name")
            ok = hasName = readString(x, c.name);
        else if (k == "rate")
            ok = readNullableNumber(x, c.rate);
        else if (k == "color")
            ok = readNullableString(x, c.color);
        else if (k == "archived")
            ok = readBool(x, c.archived);
        else if (k == "createdAt")
            ok = readMillis(x, c.createdAt);
        else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    if (!hasId || !hasName)
        return std::nullopt;
    c.extra = f.take();
    return c;
}

std::optional<Project> readProject(const json::value& v, Millis now) {
    if (!v.is_object())
        return std::nullopt;
    Project p;
    p.createdAt = now;
    Fields f;
    bool hasId = false, hasName = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool ok = true;
        if (k == "id")
            ok = hasId = readString(x, p.id);
        else if (k == "clientId")
            ok = readNullableString(x, p.clientId);
        else if (k == "name")
            ok = hasName = readString(x, p.name);
        else if (k == "billable")
            ok = readBool(x, p.billable);
        else if (k == "rate")
            ok = readNullableNumber(x, p.rate);
        else if (k == "color")
            ok = readNullableString(x, p.color);
        else if (k == "archived")
            ok = readBool(x, p.archived);
        else if (k == "createdAt")
            ok = readMillis(x, p.createdAt);
        else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    if (!hasId || !hasName)
        return std::nullopt;
    p.extra = f.take();
    return p;
}

std::optional<Task> readTask(const json::value& v, Millis now) {
    if (!v.is_object())
        return std::nullopt;
    Task t;
    t.createdAt = now;
    Fields f;
    bool hasId = false, hasProject = false, hasName = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool ok = true;
        if (k == "id")
            ok = hasId = readString(x, t.id);
        else if (k == "projectId")
            ok = hasProject = readString(x, t.projectId);
        else if (k == "name")
            ok = hasName = readString(x, t.name);
        else if (k == "archived")
            ok = readBool(x, t.archived);
        else if (k == "createdAt")
            ok = readMillis(x, t.createdAt);
        else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    if (!hasId || !hasProject || !hasName)
        return std::nullopt;
    t.extra = f.take();
    return t;
}

std::optional<PlanLine> readPlanLine(const json::value& v) {
    if (!v.is_object())
        return std::nullopt;
    PlanLine l;
    Fields f;
    bool hasId = false, hasText = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool ok = true;
        if (k == "id")
            ok = hasId = readString(x, l.id);
        else if (k == "text")
            ok = hasText = readString(x, l.text);
        else if (k == "projectId")
            ok = readNullableString(x, l.projectId);
        else if (k == "targetMs")
            ok = readNullableMillis(x, l.targetMs);
        else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    if (!hasId || !hasText)
        return std::nullopt;
    l.extra = f.take();
    return l;
}

std::optional<Plan> readPlan(const json::value& v, Millis now) {
    if (!v.is_object())
        return std::nullopt;
    Plan p;
    Fields f;
    bool hasId = false, hasWeek = false, hasCreated = false, hasUpdated = false;
    for (const auto& kv : v.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool ok = true;
        if (k == "id")
            ok = hasId = readString(x, p.id);
        else if (k == "weekStart")
            ok = hasWeek = readMillis(x, p.weekStart);
        else if (k == "lines") {
            ok = x.is_array();
            if (ok) {
                for (const auto& item : x.get_array()) {
                    auto line = readPlanLine(item);
                    if (!line) {
                        ok = false;
                        break;
                    }
                    p.lines.push_back(std::move(*line));
                }
            }
        } else if (k == "createdAt")
            ok = hasCreated = readMillis(x, p.createdAt);
        else if (k == "updatedAt")
            ok = hasUpdated = readMillis(x, p.updatedAt);
        else
            f.keep(kv);
        if (!ok)
            return std::nullopt;
    }
    if (!hasId || !hasWeek)
        return std::nullopt;
    if (!hasCreated)
        p.createdAt = now;
    if (!hasUpdated)
        p.updatedAt = p.createdAt;
    p.extra = f.take();
    return p;
}

std::optional<WindowBox> readWindowBox(const json::value& v) {
    if (!v.is_object())
        return std::nullopt;
    const auto& o = v.get_object();
    auto num = [&](std::string_view k) -> std::optional<double> {
        auto it = o.find(k);
        return it == o.end() ? std::nullopt : asNumber(it->value());
    };
    auto x = num("x"), y = num("y"), w = num("width"), h = num("height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return WindowBox{*x, *y, *w, *h};
}

// A known setting's stored value is used when it reads; otherwise it is kept as it was
// (`unread`) and the setting stays missing, or at its default, in memory.
template <class T> bool use(Maybe<T>& member, std::optional<T> value) {
    if (!value)
        return false;
    member = std::move(value);
    return true;
}

std::optional<bool> asBool(const json::value& v) {
    return v.is_bool() ? std::optional<bool>(v.get_bool()) : std::nullopt;
}

RoundingSettings readRounding(const json::object& o) {
    RoundingSettings r{std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr};
    Fields f, unread;
    for (const auto& kv : o) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool used = true;
        if (k == "enabled")
            used = use(r.enabled, asBool(x));
        else if (k == "minutes")
            used = use(r.minutes, asNumber(x));
        else if (k == "mode")
            used = use(r.mode, x.is_string() ? roundingModeFrom(x.get_string()) : std::nullopt);
        else
            f.keep(kv);
        if (!used)
            unread.keep(kv);
    }
    r.extra = f.take();
    r.unread = unread.take();
    return r;
}

std::optional<std::vector<double>> asDays(const json::value& v) {
    if (!v.is_array())
        return std::nullopt;
    std::vector<double> days;
    for (const auto& d : v.get_array()) {
        auto num = asNumber(d);
        if (!num)
            return std::nullopt;
        days.push_back(*num);
    }
    return days;
}

NudgeSettings readNudge(const json::object& o) {
    NudgeSettings n;
    n.enabled.reset();
    n.intervalMin.reset();
    n.quietFrom.reset();
    n.quietTo.reset();
    n.activeDays.reset();
    n.snoozedUntil.reset();
    n.retroactiveFill.reset();
    Fields f, unread;
    for (const auto& kv : o) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool used = true;
        if (k == "enabled")
            used = use(n.enabled, asBool(x));
        else if (k == "intervalMin")
            used = use(n.intervalMin, asNumber(x));
        else if (k == "quietFrom" || k == "quietTo") {
            Nullable<std::string> s;
            used = readNullableString(x, s);
            if (used)
                (k == "quietFrom" ? n.quietFrom : n.quietTo) = std::move(s);
        } else if (k == "activeDays")
            used = use(n.activeDays, asDays(x));
        else if (k == "snoozedUntil") {
            Nullable<Millis> m;
            used = readNullableMillis(x, m);
            if (used)
                n.snoozedUntil = m;
        } else if (k == "retroactiveFill")
            used = use(n.retroactiveFill, asBool(x));
        else
            f.keep(kv);
        if (!used)
            unread.keep(kv);
    }
    n.extra = f.take();
    n.unread = unread.take();
    return n;
}

IdleSettings readIdle(const json::object& o) {
    IdleSettings s{std::nullopt, std::nullopt, nullptr, nullptr};
    Fields f, unread;
    for (const auto& kv : o) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        bool used = true;
        if (k == "enabled")
            used = use(s.enabled, asBool(x));
        else if (k == "thresholdMin")
            used = use(s.thresholdMin, asNumber(x));
        else
            f.keep(kv);
        if (!used)
            unread.keep(kv);
    }
    s.extra = f.take();
    s.unread = unread.take();
    return s;
}

WindowSettings readWindow(const json::object& o) {
    WindowSettings w{std::nullopt, std::nullopt, nullptr, nullptr};
    Fields f, unread;
    for (const auto& kv : o) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        if (k == "full" || k == "compact") {
            // A box that does not read is taken as "not placed yet", and kept as it was.
            Nullable<WindowBox> box = x.is_null() ? std::nullopt : readWindowBox(x);
            (k == "full" ? w.full : w.compact) = box;
            if (!x.is_null() && !box)
                unread.keep(kv);
        } else
            f.keep(kv);
    }
    w.extra = f.take();
    w.unread = unread.take();
    return w;
}

// ---- Writing ---------------------------------------------------------------------------

void writeExtra(JsonWriter& w, const Extra& extra) {
    if (!extra)
        return;
    for (const auto& kv : *extra) {
        w.key(kv.key());
        w.value(kv.value());
    }
}

void writeBreak(JsonWriter& w, const Break& b) {
    w.beginObject();
    w.key("from");
    w.integer(b.from);
    w.key("to");
    w.nullable(b.to);
    if (b.label) {
        w.key("label");
        w.string(*b.label);
    }
    writeExtra(w, b.extra);
    w.endObject();
}

void writeClient(JsonWriter& w, const Client& c) {
    w.beginObject();
    w.key("id");
    w.string(c.id);
    w.key("name");
    w.string(c.name);
    w.key("rate");
    w.nullable(c.rate);
    w.key("color");
    w.nullable(c.color);
    w.key("archived");
    w.boolean(c.archived);
    w.key("createdAt");
    w.integer(c.createdAt);
    writeExtra(w, c.extra);
    w.endObject();
}

void writeProject(JsonWriter& w, const Project& p) {
    w.beginObject();
    w.key("id");
    w.string(p.id);
    w.key("clientId");
    w.nullable(p.clientId);
    w.key("name");
    w.string(p.name);
    w.key("billable");
    w.boolean(p.billable);
    w.key("rate");
    w.nullable(p.rate);
    w.key("color");
    w.nullable(p.color);
    w.key("archived");
    w.boolean(p.archived);
    w.key("createdAt");
    w.integer(p.createdAt);
    writeExtra(w, p.extra);
    w.endObject();
}

void writeTask(JsonWriter& w, const Task& t) {
    w.beginObject();
    w.key("id");
    w.string(t.id);
    w.key("projectId");
    w.string(t.projectId);
    w.key("name");
    w.string(t.name);
    w.key("archived");
    w.boolean(t.archived);
    w.key("createdAt");
    w.integer(t.createdAt);
    writeExtra(w, t.extra);
    w.endObject();
}

void writePlan(JsonWriter& w, const Plan& p) {
    w.beginObject();
    w.key("id");
    w.string(p.id);
    w.key("weekStart");
    w.integer(p.weekStart);
    w.key("lines");
    w.beginArray();
    for (const PlanLine& l : p.lines) {
        w.beginObject();
        w.key("id");
        w.string(l.id);
        w.key("text");
        w.string(l.text);
        w.key("projectId");
        w.nullable(l.projectId);
        w.key("targetMs");
        w.nullable(l.targetMs);
        writeExtra(w, l.extra);
        w.endObject();
    }
    w.endArray();
    w.key("createdAt");
    w.integer(p.createdAt);
    w.key("updatedAt");
    w.integer(p.updatedAt);
    writeExtra(w, p.extra);
    w.endObject();
}

void writeWindowBox(JsonWriter& w, const Nullable<WindowBox>& box) {
    if (!box) {
        w.null();
        return;
    }
    w.beginObject();
    w.key("x");
    w.number(box->x);
    w.key("y");
    w.number(box->y);
    w.key("width");
    w.number(box->width);
    w.key("height");
    w.number(box->height);
    w.endObject();
}

// A known setting as stored: the value this version could not read, in its own place, or
// the value held (a missing member of a nested record is left out).
const json::value* unreadValue(const Unread& unread, std::string_view name) {
    if (!unread)
        return nullptr;
    auto it = unread->find(name);
    return it == unread->end() ? nullptr : &it->value();
}

template <class F> void writeSetting(JsonWriter& w, std::string_view name, const Unread& unread, F write) {
    w.key(name);
    if (const json::value* raw = unreadValue(unread, name))
        w.value(*raw);
    else
        write();
}

template <class T, class F>
void writeMaybe(JsonWriter& w, std::string_view name, const Maybe<T>& v, const Unread& unread, F write) {
    if (const json::value* raw = unreadValue(unread, name)) {
        w.key(name);
        w.value(*raw);
        return;
    }
    if (!v)
        return;
    w.key(name);
    write(*v);
}

template <class T, class F>
void writeList(JsonWriter& w, const List<T>& list,
               const std::vector<std::shared_ptr<const json::value>>* unread, F write) {
    w.beginArray();
    for (const T& item : list)
        write(w, item);
    if (unread)
        for (const auto& raw : *unread)
            w.value(*raw);
    w.endArray();
}

} // namespace

Settings repairSettings(Settings settings) {
    const auto& from = settings.nudge.quietFrom;
    const auto& to = settings.nudge.quietTo;
    if (from && *from && **from == "18:30" && to && *to && **to == "08:30") {
        settings.nudge.quietFrom = Nullable<std::string>("22:00");
        settings.nudge.quietTo = Nullable<std::string>("07:00");
    }
    return settings;
}

Settings readSettings(const json::value& value) {
    Settings s; // the defaults
    if (!value.is_object())
        return s;
    Fields f, unread;
    for (const auto& kv : value.get_object()) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        const auto text = [&]() -> std::optional<std::string_view> {
            return x.is_string() ? std::optional<std::string_view>(x.get_string()) : std::nullopt;
        };
        bool used = true;
        if (k == "theme") {
            const auto v = text() ? themeChoiceFrom(*text()) : std::nullopt;
            used = v.has_value();
            s.theme = v.value_or(s.theme);
        } else if (k == "style") {
            const auto v = text() ? styleChoiceFrom(*text()) : std::nullopt;
            used = v.has_value();
            s.style = v.value_or(s.style);
        } else if (k == "density") {
            const auto v = text() ? densityFrom(*text()) : std::nullopt;
            used = v.has_value();
            s.density = v.value_or(s.density);
        } else if (k == "weekStartsOn") {
            auto n = asNumber(x);
            used = n && (*n == 0 || *n == 1);
            if (used)
                s.weekStartsOn = static_cast<int>(*n);
        } else if (k == "currency") {
            used = x.is_string();
            if (used)
                s.currency = std::string(x.get_string());
        } else if (k == "dayTargetHours") {
            Nullable<double> d;
            used = readNullableNumber(x, d);
            if (used)
                s.dayTargetHours = d;
        } else if (k == "rounding") {
            used = x.is_object();
            if (used)
                s.rounding = readRounding(x.get_object());
        } else if (k == "nudge") {
            used = x.is_object();
            if (used)
                s.nudge = readNudge(x.get_object());
        } else if (k == "idle") {
            used = x.is_object();
            if (used)
                s.idle = readIdle(x.get_object());
        } else if (k == "walkthroughSeen") {
            used = x.is_bool();
            if (used)
                s.walkthroughSeen = x.get_bool();
        } else if (k == "compact") {
            used = x.is_bool();
            if (used)
                s.compact = x.get_bool();
        } else if (k == "window") {
            used = x.is_object();
            if (used)
                s.window = readWindow(x.get_object());
        } else
            f.keep(kv);
        if (!used)
            unread.keep(kv);
    }
    s.extra = f.take();
    s.unread = unread.take();
    return s;
}

namespace {

// Sets `replacedWhole` when a whole list or the settings had to be given up as unreadable.
// `entries`, when given, holds the top level's entries already read from the text.
Db coerce(const json::value& value, Millis now, bool& replacedWhole,
          std::optional<List<Entry>::Refs>* entries = nullptr) {
    if (!value.is_object())
        return nullptr;
    const json::object& o = value.get_object();
    auto entriesIt = o.find("entries");
    auto projectsIt = o.find("projects");
    bool entriesList = entriesIt != o.end() && entriesIt->value().is_array();
    bool projectsList = projectsIt != o.end() && projectsIt->value().is_array();
    if (!entriesList && !projectsList)
        return nullptr;

    auto db = std::make_shared<Database>();
    db->createdAt = now;
    db->updatedAt = now;
    auto unread = std::make_shared<UnreadableParts>();
    Fields f;

    auto readList = [&](const json::value& x, auto& list, auto& unreadList, auto read) {
        if (!x.is_array()) {
            replacedWhole = true;
            return;
        }
        using Item = typename std::decay_t<decltype(list)>::Ref::element_type;
        typename List<std::remove_const_t<Item>>::Refs refs;
        refs.reserve(x.get_array().size());
        for (const auto& item : x.get_array()) {
            if (auto rec = read(item))
                refs.push_back(std::make_shared<const std::remove_const_t<Item>>(std::move(*rec)));
            else
                unreadList.push_back(std::make_shared<const json::value>(item, json::storage_ptr()));
        }
        list = List<std::remove_const_t<Item>>(std::move(refs));
    };

    for (const auto& kv : o) {
        std::string_view k = kv.key();
        const json::value& x = kv.value();
        if (k == "schemaVersion") {
            auto n = asNumber(x);
            db->schemaVersion = n && *n > SCHEMA_VERSION ? *n : SCHEMA_VERSION;
        } else if (k == "clients")
            readList(x, db->clients, unread->clients,
                     [&](const json::value& v) { return readClient(v, now); });
        else if (k == "projects")
            readList(x, db->projects, unread->projects,
                     [&](const json::value& v) { return readProject(v, now); });
        else if (k == "tasks")
            readList(x, db->tasks, unread->tasks, [&](const json::value& v) { return readTask(v, now); });
        else if (k == "entries" && entries && *entries)
            db->entries = List<Entry>(std::move(**entries));
        else if (k == "entries")
            readList(x, db->entries, unread->entries,
                     [&](const json::value& v) { return readEntry(v, now); });
        else if (k == "plans")
            readList(x, db->plans, unread->plans, [&](const json::value& v) { return readPlan(v, now); });
        else if (k == "settings") {
            replacedWhole = replacedWhole || (!x.is_object() && !x.is_null());
            db->settings = readSettings(x);
        } else if (k == "legacyPeople") {
            replacedWhole = replacedWhole || !x.is_array();
            if (x.is_array())
                for (const auto& item : x.get_array()) {
                    if (item.is_string())
                        db->legacyPeople.emplace_back(item.get_string());
                    else
                        unread->legacyPeople.push_back(
                            std::make_shared<const json::value>(item, json::storage_ptr()));
                }
        } else if (k == "createdAt") {
            if (auto m = asMillis(x))
                db->createdAt = *m;
        } else if (k == "updatedAt") {
            if (auto m = asMillis(x))
                db->updatedAt = *m;
        } else
            f.keep(kv);
    }
    db->settings = repairSettings(std::move(db->settings));
    db->extra = f.take();
    if (!unread->empty())
        db->unreadable = std::move(unread);
    return db;
}

} // namespace

Db coerceDatabase(const json::value& value, Millis now) {
    bool replacedWhole = false;
    return coerce(value, now, replacedWhole);
}

void writeSettings(JsonWriter& w, const Settings& s) {
    const Unread& u = s.unread;
    w.beginObject();
    writeSetting(w, "theme", u, [&] { w.string(toString(s.theme)); });
    writeSetting(w, "style", u, [&] { w.string(toString(s.style)); });
    writeSetting(w, "density", u, [&] { w.string(toString(s.density)); });
    writeSetting(w, "weekStartsOn", u, [&] { w.integer(s.weekStartsOn); });
    writeSetting(w, "currency", u, [&] { w.string(s.currency); });
    writeSetting(w, "dayTargetHours", u, [&] { w.nullable(s.dayTargetHours); });

    writeSetting(w, "rounding", u, [&] {
        const RoundingSettings& r = s.rounding;
        w.beginObject();
        writeMaybe(w, "enabled", r.enabled, r.unread, [&](bool v) { w.boolean(v); });
        writeMaybe(w, "minutes", r.minutes, r.unread, [&](double v) { w.number(v); });
        writeMaybe(w, "mode", r.mode, r.unread, [&](RoundingMode v) { w.string(toString(v)); });
        writeExtra(w, r.extra);
        w.endObject();
    });

    writeSetting(w, "nudge", u, [&] {
        const NudgeSettings& n = s.nudge;
        w.beginObject();
        writeMaybe(w, "enabled", n.enabled, n.unread, [&](bool v) { w.boolean(v); });
        writeMaybe(w, "intervalMin", n.intervalMin, n.unread, [&](double v) { w.number(v); });
        writeMaybe(w, "quietFrom", n.quietFrom, n.unread,
                   [&](const Nullable<std::string>& v) { w.nullable(v); });
        writeMaybe(w, "quietTo", n.quietTo, n.unread, [&](const Nullable<std::string>& v) { w.nullable(v); });
        writeMaybe(w, "activeDays", n.activeDays, n.unread, [&](const std::vector<double>& days) {
            w.beginArray();
            for (double d : days)
                w.number(d);
            w.endArray();
        });
        writeMaybe(w, "snoozedUntil", n.snoozedUntil, n.unread,
                   [&](const Nullable<Millis>& v) { w.nullable(v); });
        writeMaybe(w, "retroactiveFill", n.retroactiveFill, n.unread, [&](bool v) { w.boolean(v); });
        writeExtra(w, n.extra);
        w.endObject();
    });

    writeSetting(w, "idle", u, [&] {
        w.beginObject();
        writeMaybe(w, "enabled", s.idle.enabled, s.idle.unread, [&](bool v) { w.boolean(v); });
        writeMaybe(w, "thresholdMin", s.idle.thresholdMin, s.idle.unread, [&](double v) { w.number(v); });
        writeExtra(w, s.idle.extra);
        w.endObject();
    });

    writeSetting(w, "walkthroughSeen", u, [&] { w.boolean(s.walkthroughSeen); });
    writeSetting(w, "compact", u, [&] { w.boolean(s.compact); });

    writeSetting(w, "window", u, [&] {
        const WindowSettings& win = s.window;
        w.beginObject();
        writeMaybe(w, "full", win.full, win.unread,
                   [&](const Nullable<WindowBox>& b) { writeWindowBox(w, b); });
        writeMaybe(w, "compact", win.compact, win.unread,
                   [&](const Nullable<WindowBox>& b) { writeWindowBox(w, b); });
        writeExtra(w, win.extra);
        w.endObject();
    });

    writeExtra(w, s.extra);
    w.endObject();
}

namespace {

// An entry as the writer would write it, compact or indented, with plain stores into a
// buffer long enough for any of its texts escaped: a save, the check after a load and a
// backup file write tens of thousands.
class EntryText {
public:
    // The text of an entry whose object sits `depth` levels in, or nothing for an entry
    // with members of its own kept from elsewhere.
    std::optional<std::string_view> render(const Entry& e, int indent, std::size_t depth) {
        if (e.extra)
            return std::nullopt;
        layOut(indent, depth);
        // Each line break and indentation at most the deepest's.
        const std::size_t line = m_pad[3].size();
        std::size_t need = 320 + quotedBound(e.id) + quotedBound(e.projectId) + quotedBound(e.note) +
                           (16 + e.tags.size()) * line;
        if (e.taskId)
            need += quotedBound(*e.taskId);
        for (const auto& t : e.tags)
            need += quotedBound(t) + 1;
        for (const Break& b : e.breaks) {
            if (b.extra)
                return std::nullopt;
            need += 96 + 5 * line + (b.label ? quotedBound(*b.label) : 0);
        }
        if (m_buffer.size() < need)
            m_buffer.resize(std::max(need, 2 * m_buffer.size()));

        char* at = m_buffer.data();
        *at++ = '{';
        at = member(at, 1, "\"id\"", true);
        at = storeQuoted(at, e.id);
        at = member(at, 1, "\"projectId\"");
        at = storeQuoted(at, e.projectId);
        at = member(at, 1, "\"taskId\"");
        at = e.taskId ? storeQuoted(at, *e.taskId) : put(at, "null");
        at = member(at, 1, "\"note\"");
        at = storeQuoted(at, e.note);
        at = member(at, 1, "\"tags\"");
        *at++ = '[';
        for (std::size_t i = 0; i < e.tags.size(); ++i) {
            if (i > 0)
                *at++ = ',';
            at = put(at, m_pad[2]);
            at = storeQuoted(at, e.tags[i]);
        }
        if (!e.tags.empty())
            at = put(at, m_pad[1]);
        *at++ = ']';
        at = member(at, 1, "\"billable\"");
        at = put(at, e.billable ? "true" : "false");
        at = member(at, 1, "\"start\"");
        at = integer(at, e.start);
        at = member(at, 1, "\"end\"");
        at = e.end ? integer(at, *e.end) : put(at, "null");
        at = member(at, 1, "\"breaks\"");
        *at++ = '[';
        for (std::size_t i = 0; i < e.breaks.size(); ++i) {
            const Break& b = e.breaks[i];
            if (i > 0)
                *at++ = ',';
            at = put(at, m_pad[2]);
            *at++ = '{';
            at = member(at, 3, "\"from\"", true);
            at = integer(at, b.from);
            at = member(at, 3, "\"to\"");
            at = b.to ? integer(at, *b.to) : put(at, "null");
            if (b.label) {
                at = member(at, 3, "\"label\"");
                at = storeQuoted(at, *b.label);
            }
            at = put(at, m_pad[2]);
            *at++ = '}';
        }
        if (!e.breaks.empty())
            at = put(at, m_pad[1]);
        *at++ = ']';
        at = member(at, 1, "\"source\"");
        at = storeQuoted(at, toString(e.source));
        at = member(at, 1, "\"confidence\"");
        at = storeQuoted(at, toString(e.confidence));
        at = member(at, 1, "\"createdAt\"");
        at = integer(at, e.createdAt);
        at = member(at, 1, "\"updatedAt\"");
        at = integer(at, e.updatedAt);
        at = put(at, m_pad[0]);
        *at++ = '}';
        return std::string_view(m_buffer.data(), static_cast<std::size_t>(at - m_buffer.data()));
    }

private:
    static char* put(char* at, std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    // A member's name as the writer puts it, `level` levels inside the entry's object.
    char* member(char* at, std::size_t level, std::string_view quotedName, bool first = false) const {
        if (!first)
            *at++ = ',';
        at = put(at, m_pad[level]);
        at = put(at, quotedName);
        return put(at, m_colon);
    }
    // The line breaks and indentation of the levels from the entry's object in: none when
    // compact.
    void layOut(int indent, std::size_t depth) {
        if (indent == m_indent && depth == m_depth)
            return;
        m_indent = indent;
        m_depth = depth;
        m_colon = indent > 0 ? ": " : ":";
        for (std::size_t level = 0; level < std::size(m_pad); ++level)
            m_pad[level] =
                indent > 0 ? "\n" + std::string((depth + level) * static_cast<std::size_t>(indent), ' ') : "";
    }
    // Two digits at a time from the end, without first counting them.
    static char* integer(char* at, Millis value) {
        if (value < 0)
            return std::to_chars(at, at + 24, value).ptr;
        static constexpr char PAIRS[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char digits[20];
        char* first = digits + sizeof digits;
        auto u = static_cast<std::uint64_t>(value);
        while (u >= 100) {
            first -= 2;
            std::memcpy(first, PAIRS + 2 * (u % 100), 2);
            u /= 100;
        }
        if (u >= 10) {
            first -= 2;
            std::memcpy(first, PAIRS + 2 * u, 2);
        } else {
            *--first = static_cast<char>('0' + u);
        }
        const auto n = static_cast<std::size_t>(digits + sizeof digits - first);
        std::memcpy(at, first, n);
        return at + n;
    }

    std::vector<char> m_buffer;
    int m_indent = 0;
    std::size_t m_depth = 0;
    std::string_view m_colon = ":";
    std::string m_pad[4];
};

} // namespace

void writeEntry(JsonWriter& w, const Entry& e) {
    thread_local EntryText entryText;
    if (std::optional<std::string_view> text = entryText.render(e, w.indent(), w.depth())) {
        w.raw(*text);
        return;
    }
    w.beginObject();
    w.key("id");
    w.string(e.id);
    w.key("projectId");
    w.string(e.projectId);
    w.key("taskId");
    w.nullable(e.taskId);
    w.key("note");
    w.string(e.note);
    w.key("tags");
    w.beginArray();
    for (const auto& t : e.tags)
        w.string(t);
    w.endArray();
    w.key("billable");
    w.boolean(e.billable);
    w.key("start");
    w.integer(e.start);
    w.key("end");
    w.nullable(e.end);
    w.key("breaks");
    w.beginArray();
    for (const Break& b : e.breaks)
        writeBreak(w, b);
    w.endArray();
    w.key("source");
    w.string(toString(e.source));
    w.key("confidence");
    w.string(toString(e.confidence));
    w.key("createdAt");
    w.integer(e.createdAt);
    w.key("updatedAt");
    w.integer(e.updatedAt);
    writeExtra(w, e.extra);
    w.endObject();
}

namespace {

// Writes the document; `afterEntry`, when set, is called after each readable entry.
void writeDocument(JsonWriter& w, const Database& db, const std::function<void()>& afterEntry) {
    const UnreadableParts* u = db.unreadable.get();
    w.beginObject();
    w.key("schemaVersion");
    w.number(db.schemaVersion);
    w.key("clients");
    writeList(w, db.clients, u ? &u->clients : nullptr, writeClient);
    w.key("projects");
    writeList(w, db.projects, u ? &u->projects : nullptr, writeProject);
    w.key("tasks");
    writeList(w, db.tasks, u ? &u->tasks : nullptr, writeTask);
    w.key("entries");
    if (afterEntry)
        writeList(w, db.entries, u ? &u->entries : nullptr, [&](JsonWriter& out, const Entry& e) {
            writeEntry(out, e);
            afterEntry();
        });
    else
        writeList(w, db.entries, u ? &u->entries : nullptr, writeEntry);
    w.key("plans");
    writeList(w, db.plans, u ? &u->plans : nullptr, writePlan);
    w.key("settings");
    writeSettings(w, db.settings);
    w.key("legacyPeople");
    w.beginArray();
    for (const auto& p : db.legacyPeople)
        w.string(p);
    if (u)
        for (const auto& raw : u->legacyPeople)
            w.value(*raw);
    w.endArray();
    w.key("createdAt");
    w.integer(db.createdAt);
    w.key("updatedAt");
    w.integer(db.updatedAt);
    writeExtra(w, db.extra);
    w.endObject();
}

} // namespace

void writeDatabase(JsonWriter& w, const Database& db) {
    writeDocument(w, db, {});
}

void writeDatabase(JsonWriter& w, const Database& db, const std::function<void()>& afterEntry) {
    writeDocument(w, db, afterEntry);
}

bool serializesTo(const Database& db, std::string_view text) {
    // Written a piece at a time and compared as it goes, never whole.
    constexpr std::size_t PIECE = 1 << 16;
    std::string piece;
    piece.reserve(2 * PIECE);
    std::size_t at = 0;
    bool same = true;
    auto compare = [&] {
        same = same && at <= text.size() && text.substr(at, piece.size()) == piece;
        at += piece.size();
        piece.clear();
    };
    JsonWriter w(piece);
    writeDocument(w, db, [&] {
        if (piece.size() >= PIECE)
            compare();
    });
    compare();
    return same && at == text.size();
}

std::string serializeDatabase(const Database& db) {
    std::string out;
    out.reserve(256 + db.entries.size() * 320);
    JsonWriter w(out);
    writeDatabase(w, db);
    return out;
}

namespace {

// What a file holds, from its value (whose list of entries may be left empty, `entries`
// then holding what it had).
ParsedLedgerFile readLedgerFile(const json::value& v, Millis now, std::optional<List<Entry>::Refs>* entries,
                                bool entriesInDatabase) {
    ParsedLedgerFile result;
    if (const json::object* o = v.if_object())
        if (const json::value* format = o->if_contains("format"); format && format->is_string())
            result.format = std::string(format->get_string());
    result.backup = isV2Backup(v);
    bool replacedWhole = false;
    if (result.backup) {
        const json::value* database = v.get_object().if_contains("database");
        if (database)
            result.db = coerce(*database, now, replacedWhole, entriesInDatabase ? entries : nullptr);
    } else {
        result.db = coerce(v, now, replacedWhole, entriesInDatabase ? nullptr : entries);
    }
    return result;
}

} // namespace

ParsedLedgerFile parseLedgerFile(std::string_view text, Millis now) {
    {
        json::monotonic_resource arena;
        const std::optional<std::string> mended = withLoneSurrogatesReplaced(text);
        const std::string_view input = mended ? std::string_view(*mended) : text;
        json::basic_parser<LedgerHandler> parser(json::parse_options(), &arena, now, true);
        json::error_code ec;
        std::size_t used = parser.write_some(false, input.data(), input.size(), ec);
        if (!ec && used == input.size()) {
            json::value v = parser.handler().release();
            const bool inDatabase = parser.handler().entriesInDatabase();
            // Entries read from where the file's kind does not look for them: the tree
            // without them would not be the file; read it the ordinary way.
            const bool backup = isV2Backup(v);
            if (!parser.handler().entries() || backup == inDatabase)
                return readLedgerFile(v, now, &parser.handler().entries(), inDatabase);
        }
    }
    json::monotonic_resource arena;
    json::error_code ec;
    json::value v = parseJsonValue(text, ec, &arena);
    if (ec) {
        ParsedLedgerFile result;
        result.problem = ParseProblem::NotJson;
        result.detail = ec.message();
        return result;
    }
    return readLedgerFile(v, now, nullptr, false);
}

ParsedDatabase parseDatabase(std::string_view text, Millis now) {
    ParsedDatabase result;
    {
        json::monotonic_resource arena;
        const std::optional<std::string> mended = withLoneSurrogatesReplaced(text);
        const std::string_view input = mended ? std::string_view(*mended) : text;
        json::basic_parser<LedgerHandler> parser(json::parse_options(), &arena, now);
        json::error_code ec;
        std::size_t used = parser.write_some(false, input.data(), input.size(), ec);
        if (!ec && used == input.size()) {
            json::value v = parser.handler().release();
            result.db = coerce(v, now, result.replacedWhole, &parser.handler().entries());
            if (!result.db)
                result.problem = ParseProblem::NotLedger;
            return result;
        }
        // An entry out of the ordinary, or text that is not JSON: read it the ordinary way,
        // which also describes the fault.
    }
    // The parsed tree lives only while it is read, so a monotonic arena serves it.
    json::monotonic_resource arena;
    json::error_code ec;
    json::value v = parseJsonValue(text, ec, &arena);
    if (ec) {
        result.problem = ParseProblem::NotJson;
        result.detail = ec.message();
        return result;
    }
    result.db = coerce(v, now, result.replacedWhole);
    if (!result.db)
        result.problem = ParseProblem::NotLedger;
    return result;
}

} // namespace hourglen

namespace hourglen {

template <> std::optional<Client> readRecord<Client>(const json::value& v, Millis now) {
    return readClient(v, now);
}
template <> std::optional<Project> readRecord<Project>(const json::value& v, Millis now) {
    return readProject(v, now);
}
template <> std::optional<Task> readRecord<Task>(const json::value& v, Millis now) {
    return readTask(v, now);
}
template <> std::optional<Entry> readRecord<Entry>(const json::value& v, Millis now) {
    return readEntry(v, now);
}
template <> std::optional<Plan> readRecord<Plan>(const json::value& v, Millis now) {
    return readPlan(v, now);
}

void writeRecord(JsonWriter& w, const Client& c) {
    writeClient(w, c);
}
void writeRecord(JsonWriter& w, const Project& p) {
    writeProject(w, p);
}
void writeRecord(JsonWriter& w, const Task& t) {
    writeTask(w, t);
}
void writeRecord(JsonWriter& w, const Entry& e) {
    writeEntry(w, e);
}
void writeRecord(JsonWriter& w, const Plan& p) {
    writePlan(w, p);
}

void writeExtraMembers(JsonWriter& w, const Extra& extra) {
    writeExtra(w, extra);
}

} // namespace hourglen
