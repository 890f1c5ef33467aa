/*
 * Signs a short package with a signer inside the test program and checks what the key parser and
 * the signature verifier make of it. A key is parsed first, and the parsed key then goes to
 * verifyMinisign with the signature text and the data. Results are compared by their exact kind,
 * so a refusal for the wrong reason fails too. The last test takes the same path with files
 * written by the minisign command-line tool, where that is installed.
 */
#include "core/Minisign.h"
#include "support/MinisignSigner.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace hourglen;
using hourglen::testing::MinisignSigner;
using Form = MinisignSigner::Form;

namespace {

const std::string PACKAGE = "the new program, byte for byte\n";

// Reads in binary so that the bytes reach the parser unchanged. A file that cannot be opened gives
// an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(MinisignTest, readsThePublicKeyInEachOfItsForms) {
    MinisignSigner signer;
    ASSERT_EQ(signer.publicKeyBase64().size(), 152u);
    // 56 base64 characters hold 42 bytes: two for the algorithm, eight for the key id and 32 for
    // the key.
    ASSERT_EQ(signer.publicKeyLine().size(), 56u);
    auto expected = parseMinisignPublicKey(signer.publicKeyLine());
    // Checked before the loop, because an empty result here would equal the empty result of a form
    // that failed to parse.
    ASSERT_TRUE(expected);
    for (const std::string& form :
         {signer.publicKeyBase64(), signer.publicKeyFile(), "  " + signer.publicKeyLine() + "\n"})
        EXPECT_EQ(parseMinisignPublicKey(form), expected) << form;
}

TEST(MinisignTest, refusesWhatIsNotAPublicKey) {
    MinisignSigner signer;
    std::string line = signer.publicKeyLine();
    // The cut line decodes to 39 bytes, three short of 42. The "Ex" case has the full 42, so its
    // length cannot be what gets it refused.
    const std::string cases[] = {
        "",
        "not a key",
        line.substr(0, 52),                                  // too short
        MinisignSigner::base64("Ex" + std::string(40, 'k')), // another algorithm
        MinisignSigner::base64("a comment\n" + line + "\n"), // no "untrusted comment:"
        signer.sign(PACKAGE),                                // a signature, not a key
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(parseMinisignPublicKey(text)) << text;
}

TEST(MinisignTest, checksEachFormOfSignatureAgainstTheData) {
    MinisignSigner signer;
    MinisignSigner stranger;
    auto key = *parseMinisignPublicKey(signer.publicKeyBase64());
    std::string tampered = PACKAGE;
    // Flips the lowest bit of one byte: the length stays the same and only the content differs.
    tampered[3] ^= 1;
    std::string prehashed = signer.sign(PACKAGE, Form::Prehashed);
    std::string legacy = signer.sign(PACKAGE, Form::Legacy);
    std::string otherComment = prehashed;
    // Puts a 9 in front of the timestamp's digits. The package and its own signature stay as they
    // were, so only the check of the trusted comment can notice.
    otherComment.replace(otherComment.find("timestamp:"), 10, "timestamp:9");

    struct Case {
        const char* name;
        std::string signature;
        std::string data;
        MinisignResult expected;
    };
    const Case cases[] = {
        {"prehashed", prehashed, PACKAGE, MinisignResult::Valid},
        {"legacy", legacy, PACKAGE, MinisignResult::Valid},
        {"in base64", MinisignSigner::base64(prehashed), PACKAGE, MinisignResult::Valid},
        {"empty data", signer.sign(""), "", MinisignResult::Valid},
        {"tampered, prehashed", prehashed, tampered, MinisignResult::BadSignature},
        {"tampered, legacy", legacy, tampered, MinisignResult::BadSignature},
        {"one byte more", prehashed, PACKAGE + "x", MinisignResult::BadSignature},
        {"signed by another key", stranger.sign(PACKAGE), PACKAGE, MinisignResult::OtherKey},
        {"trusted comment changed", otherComment, PACKAGE, MinisignResult::BadTrustedComment},
        {"empty", "", PACKAGE, MinisignResult::Malformed},
        {"not base64", "%%%", PACKAGE, MinisignResult::Malformed},
        {"lines missing", prehashed.substr(0, prehashed.find("trusted comment:")), PACKAGE,
         MinisignResult::Malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verifyMinisign(key, c.signature, c.data), c.expected) << c.name;
}

TEST(MinisignTest, refusesAnUnknownAlgorithm) {
    MinisignSigner signer;
    auto key = *parseMinisignPublicKey(signer.publicKeyLine());
    std::string signature = signer.sign(PACKAGE);
    // The second line opens with the algorithm's two bytes: "RUR" reads "ED", "RXR" reads "Et".
    auto line = signature.find('\n') + 1;
    // Changing this one character keeps the line's length and leaves it valid base64, so the
    // algorithm is all that differs from a good signature.
    signature[line + 1] = 'X';
    EXPECT_EQ(verifyMinisign(key, signature, PACKAGE), MinisignResult::Malformed);
}

// The files of the minisign tool itself, so the format is not only checked against our
// own idea of it.
TEST(MinisignTest, acceptsTheMinisignToolsKeysAndSignatures) {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "minisign is not installed";
    hourglen::testing::TempFolder dir;
    std::string pub = dir / "key.pub", sec = dir / "key.sec", data = dir / "package";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // minisign reads it.
    std::ofstream(data, std::ios::binary) << PACKAGE;
    // With /dev/null as input, a prompt from the tool meets end of file instead of hanging the
    // test.
    std::string quiet = " >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(("minisign -G -W -p '" + pub + "' -s '" + sec + "'" + quiet).c_str()), 0);
    ASSERT_EQ(
        std::system(
            ("minisign -S -s '" + sec + "' -m '" + data + "' -x '" + data + ".hashed'" + quiet).c_str()),
        0);
    // The -l option asks for the legacy form, which signs the data itself; the command above signs
    // a hash of it.
    ASSERT_EQ(
        std::system(
            ("minisign -S -l -s '" + sec + "' -m '" + data + "' -x '" + data + ".legacy'" + quiet).c_str()),
        0);

    std::string keyFile = readFile(pub);
    auto key = parseMinisignPublicKey(MinisignSigner::base64(keyFile));
    ASSERT_TRUE(key);
    EXPECT_EQ(parseMinisignPublicKey(keyFile), key);
    for (const char* suffix : {".hashed", ".legacy"}) {
        std::string signature = readFile(data + suffix);
        EXPECT_EQ(verifyMinisign(*key, signature, PACKAGE), MinisignResult::Valid) << suffix;
        EXPECT_EQ(verifyMinisign(*key, signature, PACKAGE + "!"), MinisignResult::BadSignature) << suffix;
    }
}
