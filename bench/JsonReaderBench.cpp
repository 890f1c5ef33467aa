// Reading the ten-year ledger's text three ways, to choose how the store reads it: today's
// value tree, Boost.JSON's parser with handlers that build nothing (the floor of any
// reader built on them), and simdjson's on-demand reader touching every value.
#include "support/LedgerGenerator.h"

#include "domain/json.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <simdjson.h>

using namespace hourglen;

namespace {

// Generated on the first call, which each benchmark makes before its loop.
const std::string& ledgerText() {
    static const std::string text = testing::tenYearLedgerText(testing::defaultLedgerPath());
    return text;
}

void BM_JsonValueTree(benchmark::State& state) {
    const std::string& text = ledgerText();
    for (auto _ : state) {
        // Has to outlive the value built in it, hence the order. Both end with the round, so
        // giving the memory back is timed as well.
        boost::json::monotonic_resource arena;
        boost::json::error_code ec;
        boost::json::value v = parseJsonValue(text, ec, &arena);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonValueTree)->Unit(benchmark::kMillisecond);

// Counts what it is told, so that nothing is optimised away.
struct CountingHandler {
    // The parser reads these four limits from its handler and fails once a size passes one. The
    // largest std::size_t leaves them without effect.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    // A sum of string lengths and of odd integers, not a number of values.
    std::size_t values = 0;
    // True tells the parser to go on; false would stop it, so every handler here returns true.
    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_object_begin(boost::json::error_code&) { return true; }
    bool on_object_end(std::size_t, boost::json::error_code&) { return true; }
    bool on_array_begin(boost::json::error_code&) { return true; }
    bool on_array_end(std::size_t, boost::json::error_code&) { return true; }
    bool on_key_part(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
    bool on_key(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
    bool on_string_part(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
    // Receives the last piece of a string, with the total length as the second argument. Only this
    // piece is counted: earlier pieces go to on_string_part, which adds nothing.
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        values += s.size();
        return true;
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code&) {
        // The lowest bit uses the parsed number while adding little: 7 adds 1, 8 adds 0.
        values += static_cast<std::size_t>(i & 1);
        return true;
    }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_double(double, boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_bool(bool, boost::json::error_code&) { return true; }
    bool on_null(boost::json::error_code&) { return true; }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

void BM_JsonBoostHandlers(benchmark::State& state) {
    const std::string& text = ledgerText();
    for (auto _ : state) {
        // A new parser each round, so the handler inside it starts again from zero.
        boost::json::basic_parser<CountingHandler> parser(boost::json::parse_options{});
        boost::json::error_code ec;
        // False says that no more input follows: the whole text is given in this one call.
        parser.write_some(false, text.data(), text.size(), ec);
        benchmark::DoNotOptimize(parser.handler().values);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonBoostHandlers)->Unit(benchmark::kMillisecond);

// Declared ahead because the two functions call each other, once for each level of nesting.
std::size_t touch(simdjson::ondemand::value v);

std::size_t touchObject(simdjson::ondemand::object o) {
    std::size_t n = 0;
    for (auto field : o) {
        // The on-demand reader moves forwards through the text, so the key is taken before its
        // value. Reading it unescaped includes the decoding that a real reader would need.
        n += field.unescaped_key().value().size();
        n += touch(field.value().value());
    }
    return n;
}

// Turns a value into a number that depends on its content, since the on-demand reader parses a
// value only when it is asked for. For {"a":"xyz","b":7} the sum is 6: 1 and 3 for the first key
// and string, 1 and 1 for the second key and the odd number. Each value() throws if the reading
// failed.
std::size_t touch(simdjson::ondemand::value v) {
    switch (v.type().value()) {
    case simdjson::ondemand::json_type::object:
        return touchObject(v.get_object().value());
    case simdjson::ondemand::json_type::array: {
        std::size_t n = 0;
        for (auto item : v.get_array())
            n += touch(item.value());
        return n;
    }
    case simdjson::ondemand::json_type::string:
        return v.get_string().value().size();
    case simdjson::ondemand::json_type::number:
        // The kind is asked first because get_int64 fails on a number such as 2.5. That one is
        // read as a double and adds 1 for being positive, while a signed integer adds its lowest
        // bit.
        return v.get_number_type().value() == simdjson::ondemand::number_type::signed_integer
                   ? static_cast<std::size_t>(v.get_int64().value() & 1)
                   : static_cast<std::size_t>(v.get_double().value() > 0);
    case simdjson::ondemand::json_type::boolean:
        return v.get_bool().value();
    case simdjson::ondemand::json_type::null:
        return v.is_null().value();
    }
    return 0;
}

// The text must be copied into a padded buffer first, as a store's value would be.
void BM_JsonSimdjsonOnDemand(benchmark::State& state) {
    const std::string& text = ledgerText();
    // Kept across the rounds so that its buffers are used again, unlike the Boost parser above,
    // which is made anew each time.
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        // simdjson may read a little past the end of its input, which the padding allows for. The
        // copy is timed, and has to live as long as the document that reads from it.
        simdjson::padded_string padded(text);
        simdjson::ondemand::document doc = parser.iterate(padded);
        // The top of the text must be an object; anything else throws here.
        std::size_t n = touchObject(doc.get_object().value());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonSimdjsonOnDemand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
