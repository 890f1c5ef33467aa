/*
 * Reads minisign public keys and checks signatures with libsodium, reporting failures as an empty
 * optional or a result code. Both entry points accept plain text or the same text wrapped in
 * base64, and reduce it to lines whose number and prefixes must match before the binary fields are
 * decoded. Those fields sit at fixed offsets: two algorithm bytes, eight of key id, then the key
 * or signature. Verification goes from layout to key id, then to the data's signature, and last to
 * the trusted comment's. The helpers pass views around, so the text behind them has to outlive the
 * parsing.
 */
#include "Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hourglen {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// 2 + 8 + 32 = 42 bytes, which is exactly 56 base64 characters without padding.
constexpr std::size_t KEY_LINE_BYTES = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t SIGNATURE_LINE_BYTES = 2 + 8 + crypto_sign_BYTES;

// The static runs sodium_init once and keeps its answer, so a failed start stays failed for the
// life of the process.
bool ready() {
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view SPACE = " \t\r\n";
    auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

/// Standard padded base64, nothing else in the text.
std::optional<std::string> decodeBase64(std::string_view text) {
    text = trim(text);
    if (text.empty())
        return std::nullopt;
    // Base64 turns four characters into at most three bytes, so the text's own length is always
    // room enough; the string is cut to the real length afterwards.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at a foreign character and still reports success, so
    // the end must be compared as well. No characters are set to be ignored, which makes a line
    // break inside the text fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The views point into `text`. Blank lines at the end are dropped but those in between count:
// "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (cut == std::string_view::npos)
            break;
        text.remove_prefix(cut + 1);
    }
    while (!lines.empty() && trim(lines.back()).empty())
        lines.pop_back();
    return lines;
}

std::optional<MinisignPublicKey> keyFromLine(std::string_view line) {
    auto bytes = decodeBase64(line);
    if (!bytes || bytes->size() != KEY_LINE_BYTES || bytes->compare(0, 2, "Ed") != 0)
        return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, key.keyId.size(), key.keyId.begin());
    std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

std::optional<MinisignPublicKey> keyFromFile(std::string_view text) {
    auto lines = linesOf(text);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
        return std::nullopt;
    return keyFromLine(lines[1]);
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

std::optional<MinisignPublicKey> parseMinisignPublicKey(std::string_view text) {
    if (!ready())
        return std::nullopt;
    text = trim(text);
    if (text.find('\n') != std::string_view::npos)
        return keyFromFile(text);
    if (auto key = keyFromLine(text))
        return key;
    // A whole file in base64 is also a single line, but decodes to more than 42 bytes, so the key
    // line reader has already turned it down.
    if (auto file = decodeBase64(text))
        return keyFromFile(*file);
    return std::nullopt;
}

MinisignResult verifyMinisign(const MinisignPublicKey& publicKey, std::string_view signature,
                              std::string_view data, std::string* trustedComment) {
    if (!ready())
        return MinisignResult::Malformed;
    // Declared out here because `file` and the lines cut from it may point into it until the end.
    std::string decoded;
    std::string_view file = trim(signature);
    if (!file.starts_with(UNTRUSTED_PREFIX)) {
        auto text = decodeBase64(file);
        if (!text)
            return MinisignResult::Malformed;
        decoded = std::move(*text);
        file = decoded;
    }

    auto lines = linesOf(file);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return MinisignResult::Malformed;
    auto line = decodeBase64(lines[1]);
    auto global = decodeBase64(lines[3]);
    if (!line || line->size() != SIGNATURE_LINE_BYTES || !global || global->size() != crypto_sign_BYTES)
        return MinisignResult::Malformed;

    std::string_view algorithm = std::string_view(*line).substr(0, 2);
    bool prehashed = algorithm == "ED";
    if (!prehashed && algorithm != "Ed")
        return MinisignResult::Malformed;
    // Compared before the signature, so that another signer's file gives OtherKey instead of
    // BadSignature.
    if (!std::equal(publicKey.keyId.begin(), publicKey.keyId.end(), bytesOf(*line) + 2))
        return MinisignResult::OtherKey;

    const unsigned char* sig = bytesOf(*line) + 10;
    bool valid;
    if (prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytesOf(data), data.size(), nullptr, 0);
        valid = crypto_sign_verify_detached(sig, hash, sizeof hash, publicKey.key.data()) == 0;
    } else {
        valid = crypto_sign_verify_detached(sig, bytesOf(data), data.size(), publicKey.key.data()) == 0;
    }
    if (!valid)
        return MinisignResult::BadSignature;

    // The trusted comment is signed together with the signature it travels with.
    std::string_view trusted = lines[2].substr(TRUSTED_PREFIX.size());
    // The signed message is the 64 raw signature bytes, without algorithm or key id, followed by
    // the comment without its prefix.
    std::string signedComment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
    signedComment += trusted;
    if (crypto_sign_verify_detached(bytesOf(*global), bytesOf(signedComment), signedComment.size(),
                                    publicKey.key.data()) != 0)
        return MinisignResult::BadTrustedComment;
    // Reached only after both signatures hold; on other results the caller's string is left
    // untouched.
    if (trustedComment)
        trustedComment->assign(trusted);
    return MinisignResult::Valid;
}

} // namespace hourglen
