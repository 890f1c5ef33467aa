/*
 * Makes signing keys with libsodium and writes the public key and signatures as minisign text, so
 * a verifier can be tested without stored keys. The constructor fills the three arrays that the
 * other methods only read, so one signer's key files and signatures belong together.
 */
#pragma once

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hourglen::testing {

/// A minisign key pair made for one test, and signatures in the files' own format.
class MinisignSigner {
public:
    // Prehashed signs a hash of the data and is marked "ED"; Legacy signs the data itself and is
    // marked "Ed".
    enum class Form { Prehashed, Legacy };

    MinisignSigner() {
        // A negative result is the only failure; later signers get 1, for already initialised.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
        crypto_sign_keypair(m_public.data(), m_secret.data());
        randombytes_buf(m_keyId.data(), m_keyId.size());
    }

    /// The key line, "RWQ…" (56 characters).
    std::string publicKeyLine() const { return base64("Ed" + bytes(m_keyId) + bytes(m_public)); }
    /// The two-line key file.
    std::string publicKeyFile() const {
        // 39 characters of comment, 16 of key number, 56 of key line and two line ends make 113,
        // hence 152 in base64.
        return "untrusted comment: minisign public key " + hexKeyId() + "\n" + publicKeyLine() + "\n";
    }
    /// The key file in base64, as update servers hand it out (152 characters).
    std::string publicKeyBase64() const { return base64(publicKeyFile()); }

    /// The ".minisig" text for `data`.
    std::string sign(std::string_view data, Form form = Form::Prehashed,
                     std::string trustedComment = "timestamp:1700000000\tfile:hourglen") const {
        std::string message(data);
        if (form == Form::Prehashed) {
            // The full 64 bytes of BLAKE2b, which the prehashed form requires; a shorter hash
            // would not verify.
            unsigned char hash[crypto_generichash_BYTES_MAX];
            crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
            message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
        }
        std::string signature = detached(message);
        // Covers the raw signature followed by the comment's text, without the "trusted comment: "
        // label, so neither can be exchanged alone.
        std::string global = detached(signature + trustedComment);
        return "untrusted comment: signature from minisign secret key\n" +
               base64((form == Form::Prehashed ? "ED" : "Ed") + bytes(m_keyId) + signature) + "\n" +
               "trusted comment: " + trustedComment + "\n" + base64(global) + "\n";
    }

    static std::string base64(std::string_view raw) {
        // The length macro counts the terminating zero: three raw bytes give 5, of which 4 are
        // kept.
        std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                          raw.size(), sodium_base64_VARIANT_ORIGINAL);
        out.resize(out.size() - 1); // the terminating zero
        return out;
    }

private:
    template <std::size_t N> static std::string bytes(const std::array<unsigned char, N>& a) {
        // The explicit length keeps zero bytes inside keys, where a C string would end.
        return std::string(reinterpret_cast<const char*>(a.data()), N);
    }
    std::string detached(const std::string& message) const {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             m_secret.data());
        return sig;
    }
    std::string hexKeyId() const {
        // minisign prints the key number as a little-endian 64-bit word.
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        std::string hex;
        // Runs from the last byte to the first: bytes 01 02 … 08 print as 0807060504030201.
        // Testing before the decrement keeps the unsigned index from wrapping inside the loop.
        for (std::size_t i = m_keyId.size(); i-- > 0;) {
            hex += DIGITS[m_keyId[i] >> 4];
            hex += DIGITS[m_keyId[i] & 0xF];
        }
        return hex;
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
    std::array<unsigned char, 8> m_keyId{};
};

} // namespace hourglen::testing
