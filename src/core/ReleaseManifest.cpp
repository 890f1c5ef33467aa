/*
 * Decides whether an update may replace the running program, in two separate judgements.
 * readReleaseManifest turns the JSON manifest into an offer, an empty success when nothing newer
 * is offered, or an error text. checkSignedRelease judges a package by the fields of its trusted
 * comment; it takes that comment as plain text and does no cryptography itself, so the signature
 * has to be verified by the caller. Both rest on parseVersion and compareVersions, so they agree
 * on what counts as newer, and no state is kept between calls.
 */
#include "ReleaseManifest.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <charconv>

namespace hourglen {

namespace {

constexpr std::size_t MAX_NUMBER_DIGITS = 18; // stays inside unsigned long long
/// The name a package that replaces the program is signed under.
constexpr std::string_view PROGRAM_FILE = "hourglen";

// Empty text is not a number, which is how parseVersion refuses "1..2" and "".
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and empty text gives one empty part, so callers
// must check each part. The parts are views into `text` and must not outlive its characters.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto cut = text.find(separator);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos)
            return parts;
        text.remove_prefix(cut + 1);
    }
}

// Orders two pre-release identifiers. Digit strings go by length first and then by text, so "9"
// comes before "10" without a conversion that could overflow. A numeric identifier comes before
// one with letters: "11" before "beta".
std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b) {
    bool aNumeric = allDigits(a);
    bool bNumeric = allDigits(b);
    if (aNumeric && bNumeric) {
        auto byLength = a.size() <=> b.size();
        return byLength != 0 ? byLength : a <=> b;
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

// A missing key, a value of another type and an empty string all count as none.
std::optional<std::string> stringField(const boost::json::object& object, std::string_view key) {
    const boost::json::value* value = object.if_contains(key);
    if (!value || !value->is_string() || value->get_string().empty())
        return std::nullopt;
    return std::string(value->get_string());
}

} // namespace

std::optional<Version> parseVersion(std::string_view text) {
    if (text.starts_with('v') || text.starts_with('V'))
        text.remove_prefix(1);
    // The build part goes first, so that a dash inside it, as in "1.0.0+a-b", is not taken for the
    // start of a pre-release.
    text = text.substr(0, text.find('+'));
    auto dash = text.find('-');
    std::string_view core = text.substr(0, dash);

    Version version;
    auto numbers = split(core, '.');
    if (numbers.size() > 3)
        return std::nullopt;
    for (std::string_view number : numbers) {
        // The digit limit is why the result of from_chars below needs no check.
        if (!allDigits(number) || number.size() > MAX_NUMBER_DIGITS)
            return std::nullopt;
        unsigned long long value = 0;
        std::from_chars(number.data(), number.data() + number.size(), value);
        version.numbers.push_back(value);
    }
    // Pads "2.4" to 2, 4, 0. Without it the vector comparison would put "2.4" before "2.4.0".
    version.numbers.resize(3, 0);

    if (dash != std::string_view::npos) {
        // A trailing dash, as in "1.0.0-", yields one empty identifier and is refused.
        for (std::string_view identifier : split(text.substr(dash + 1), '.')) {
            if (!isIdentifier(identifier))
                return std::nullopt;
            version.preRelease.emplace_back(identifier);
        }
    }
    return version;
}

std::strong_ordering compareVersions(const Version& a, const Version& b) {
    if (auto byNumber = a.numbers <=> b.numbers; byNumber != 0)
        return byNumber;
    // The operands are swapped on purpose: for "2.4.0" against "2.4.0-beta.1" this compares 2 with
    // 0 and answers greater. Two releases compare 0 with 0 and are equal.
    if (a.preRelease.empty() || b.preRelease.empty())
        return b.preRelease.size() <=> a.preRelease.size(); // a release follows its pre-releases
    std::size_t shared = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compareIdentifiers(a.preRelease[i], b.preRelease[i]); order != 0)
            return order;
    }
    // With all shared identifiers equal, the shorter list comes first: "beta" before "beta.1".
    return a.preRelease.size() <=> b.preRelease.size();
}

Reply<std::optional<UpdateOffer>> readReleaseManifest(std::string_view json, std::string_view platform,
                                                      std::string_view runningVersion) {
    using Result = Reply<std::optional<UpdateOffer>>;
    boost::system::error_code ec;
    boost::json::value root = boost::json::parse(json, ec);
    if (ec || !root.is_object())
        return Result::fail("the updater response is not a JSON object");
    const boost::json::object& manifest = root.get_object();

    auto versionText = stringField(manifest, "version");
    auto offered = versionText ? parseVersion(*versionText) : std::nullopt;
    if (!offered)
        return Result::fail("the `version` field of the updater response is not a version");

    // Points into `root`, so it is valid only while that lives. It stays null when any level is
    // absent or not an object, which is then reported as a missing url.
    const boost::json::object* package = nullptr;
    if (const boost::json::value* platforms = manifest.if_contains("platforms");
        platforms && platforms->is_object())
        if (const boost::json::value* entry = platforms->get_object().if_contains(platform);
            entry && entry->is_object())
            package = &entry->get_object();
    auto url = package ? stringField(*package, "url") : std::nullopt;
    if (!url)
        return Result::fail(std::string(URL_NOT_SET));
    auto signature = stringField(*package, "signature");
    if (!signature)
        return Result::fail(std::string(SIGNATURE_NOT_SET));

    // A program that cannot tell its own version cannot tell an upgrade from a downgrade.
    auto running = parseVersion(runningVersion);
    // An equal or older release is a success without an offer, not an error.
    if (!running || compareVersions(*offered, *running) != std::strong_ordering::greater)
        return Result::ok(std::nullopt);

    UpdateOffer offer;
    offer.version = versionText->starts_with('v') || versionText->starts_with('V') ? versionText->substr(1)
                                                                                   : *versionText;
    offer.notes = stringField(manifest, "notes").value_or("");
    offer.pubDate = stringField(manifest, "pub_date").value_or("");
    offer.url = std::move(*url);
    offer.signature = std::move(*signature);
    return Result::ok(std::move(offer));
}

Reply<> checkSignedRelease(std::string_view trustedComment, std::string_view offeredVersion,
                           std::string_view platform, std::string_view runningVersion) {
    std::optional<std::string_view> signedFile, signedVersion, signedPlatform;
    std::size_t at = 0;
    while (at < trustedComment.size()) {
        // The last field has no separator after it, so the end is clamped to the text's size.
        // Repeated separators give empty fields, which match no prefix.
        const std::size_t end = std::min(trustedComment.find_first_of(" \t", at), trustedComment.size());
        const std::string_view field = trustedComment.substr(at, end - at);
        at = end + 1;
        if (field.starts_with("file:"))
            signedFile = field.substr(5);
        else if (field.starts_with("version:"))
            signedVersion = field.substr(8);
        else if (field.starts_with("platform:"))
            signedPlatform = field.substr(9);
    }
    // A missing file name needs no test here: an empty optional never equals PROGRAM_FILE below.
    if (!signedVersion || !signedPlatform)
        return Reply<>::fail("the package's signature does not name its version and platform");
    // A release signs more than the program; any of its other files would pass the checks
    // below as well.
    if (signedFile != PROGRAM_FILE)
        return Reply<>::fail("the package was signed as another file than the program");
    if (*signedPlatform != platform)
        return Reply<>::fail("the package was signed for another platform");
    // Compared as versions, not as text, so "v2.4.0" matches "2.4.0".
    const auto release = parseVersion(*signedVersion);
    const auto offered = parseVersion(offeredVersion);
    if (!release || !offered || compareVersions(*release, *offered) != std::strong_ordering::equal)
        return Reply<>::fail("the package was signed as another version than the one offered");
    // Unlike in readReleaseManifest, an unreadable running version is an error here.
    const auto running = parseVersion(runningVersion);
    if (!running || compareVersions(*release, *running) != std::strong_ordering::greater)
        return Reply<>::fail("the package is not newer than the running version");
    return Reply<>::ok();
}

} // namespace hourglen
