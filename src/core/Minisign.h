#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace hourglen {

/// A minisign public key: the number that names the signer's key, and its Ed25519 key.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};

    bool operator==(const MinisignPublicKey&) const = default;
};

/// Reads a minisign public key given as its key line ("RWQ…", 56 characters), as the whole
/// two-line key file, or as that file in base64 (152 characters), the form update servers
/// hand out. Surrounding white space is ignored.
std::optional<MinisignPublicKey> parseMinisignPublicKey(std::string_view text);

enum class MinisignResult {
    Valid,
    /// Not a minisign signature, or one of an algorithm this reader does not know.
    Malformed,
    /// Made with another key than the one given.
    OtherKey,
    /// The data is not what was signed.
    BadSignature,
    /// The trusted comment was changed after signing.
    BadTrustedComment,
};

/// Checks `data` against a minisign signature, given as the text of a ".minisig" file or as
/// that text in base64. Both the prehashed form ("ED": Ed25519 over the BLAKE2b-512 of the
/// data) and the original one ("Ed": Ed25519 over the data itself) are accepted; the
/// trusted comment's own signature must hold as well. When valid, the trusted comment is
/// handed out through `trustedComment`, since only it says what was signed.
[[nodiscard]] MinisignResult verifyMinisign(const MinisignPublicKey& publicKey, std::string_view signature,
                                            std::string_view data, std::string* trustedComment = nullptr);

} // namespace hourglen
