/*
 * Checks how an update is chosen and then allowed. parseVersion and compareVersions give the order
 * of releases; readReleaseManifest uses the running version and platform to turn the server's JSON
 * into an offer, nothing or an error. checkSignedRelease then decides from the signed trusted
 * comment whether the package may be installed as that offer. Nearly all cases sit in tables, with
 * one platform and one running version shared between the tests.
 */
#include "core/ReleaseManifest.h"

#include <gtest/gtest.h>

using namespace hourglen;

namespace {
constexpr std::string_view PLATFORM = "linux-x86_64";
// Compared as text, 2.3.10 would come before 2.3.9, so a wrong ordering shows up in the tests that
// use this version.
constexpr std::string_view RUNNING = "2.3.10";
} // namespace

TEST(ReleaseManifestTest, ordersVersionsAsReleasesGo) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    };
    // Missing parts count as zero, and a leading v and anything after a plus sign are ignored. A
    // pre-release comes before its release but after earlier ones. Its dotted parts are compared
    // one by one, so beta.2 comes before beta.10, and the shorter comes first when all before it
    // is equal.
    const Case cases[] = {
        {"2.3.10", "2.3.9", std::strong_ordering::greater}, // numbers, not text
        {"2.3.10", "2.3.10", std::strong_ordering::equal},
        {"v2.3.10", "2.3.10", std::strong_ordering::equal},
        {"2.4", "2.4.0", std::strong_ordering::equal},
        {"2.3.10+build.7", "2.3.10", std::strong_ordering::equal},
        {"3.0.0", "2.99.99", std::strong_ordering::greater},
        {"2.4.0-beta.1", "2.4.0", std::strong_ordering::less},
        {"2.4.0-beta.1", "2.3.10", std::strong_ordering::greater},
        {"2.4.0-beta.2", "2.4.0-beta.10", std::strong_ordering::less},
        {"2.4.0-alpha", "2.4.0-beta", std::strong_ordering::less},
        {"2.4.0-1", "2.4.0-alpha", std::strong_ordering::less}, // numbers before words
        {"2.4.0-beta", "2.4.0-beta.1", std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        auto a = parseVersion(c.a);
        auto b = parseVersion(c.b);
        // Both must parse before they are dereferenced in the next line.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_TRUE(compareVersions(*a, *b) == c.expected) << c.a << " against " << c.b;
    }
}

TEST(ReleaseManifestTest, refusesWhatIsNotAVersion) {
    // Fewer than three numbers are accepted elsewhere, as in 2.4, but a fourth is refused, and so
    // is an empty part. The 20 nines do not fit in 64 bits and must be refused, not wrapped round
    // to a small number.
    for (const char* text : {"", "v", "two", "2.3.x", "2..3", "1.2.3.4", "2.3.10-", "2.3.10-beta..1",
                             "-1.0.0", "99999999999999999999.0.0"})
        EXPECT_FALSE(parseVersion(text)) << text;
}

TEST(ReleaseManifestTest, answersAnOfferNothingOrAnError) {
    // A fragment without outer braces, to be joined into the objects below. Cases that use it
    // differ only in their version.
    const std::string package =
        R"("platforms": {"linux-x86_64": {"url": "https://u.example/h", "signature": "c2ln"}})";
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::string> offered; ///< the version offered, when there is an offer
        std::string error;                  ///< when the check fails
    };
    // A release that is not newer is a normal answer with no offer, not an error. A newer one
    // without a usable url or signature for this platform is an error. The offered version comes
    // back without its leading v, so v2.3.11 is reported as 2.3.11.
    const Case cases[] = {
        {"newer", R"({"version": "2.4.0", "notes": "n", "pub_date": "d", )" + package + "}", "2.4.0", ""},
        {"newer with a v", R"({"version": "v2.3.11", )" + package + "}", "2.3.11", ""},
        {"the same", R"({"version": "2.3.10", )" + package + "}", std::nullopt, ""},
        {"older", R"({"version": "2.3.9", )" + package + "}", std::nullopt, ""},
        {"a pre-release of this one", R"({"version": "2.3.10-rc.1", )" + package + "}", std::nullopt, ""},
        {"no package for this platform",
         R"({"version": "2.4.0", "platforms": {"darwin-aarch64": {"url": "u", "signature": "s"}}})",
         std::nullopt, std::string(URL_NOT_SET)},
        {"no platforms", R"({"version": "2.4.0"})", std::nullopt, std::string(URL_NOT_SET)},
        {"empty url", R"({"version": "2.4.0", "platforms": {"linux-x86_64": {"url": "", "signature": "s"}}})",
         std::nullopt, std::string(URL_NOT_SET)},
        {"no signature", R"({"version": "2.4.0", "platforms": {"linux-x86_64": {"url": "u"}}})", std::nullopt,
         std::string(SIGNATURE_NOT_SET)},
        {"signature not text",
         R"({"version": "2.4.0", "platforms": {"linux-x86_64": {"url": "u", "signature": 7}}})", std::nullopt,
         std::string(SIGNATURE_NOT_SET)},
        {"not JSON", "<html>502 Bad Gateway</html>", std::nullopt,
         "the updater response is not a JSON object"},
        {"not an object", "[]", std::nullopt, "the updater response is not a JSON object"},
        {"no version", "{" + package + "}", std::nullopt,
         "the `version` field of the updater response is not a version"},
        {"a version that is not one", R"({"version": "latest", )" + package + "}", std::nullopt,
         "the `version` field of the updater response is not a version"},
    };
    for (const Case& c : cases) {
        auto reply = readReleaseManifest(c.json, PLATFORM, RUNNING);
        // A failed reply has no value to look at, so these rows end here.
        if (!c.error.empty()) {
            ASSERT_FALSE(reply.isOk()) << c.name;
            EXPECT_EQ(reply.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(reply.isOk()) << c.name << ": " << reply.error();
        // Stops the test when only one side has an offer, so the dereference below has one to
        // read.
        ASSERT_EQ(reply.value().has_value(), c.offered.has_value()) << c.name;
        if (c.offered) {
            EXPECT_EQ(reply.value()->version, *c.offered) << c.name;
        }
    }
}

TEST(ReleaseManifestTest, carriesThePackageOfThisPlatform) {
    auto reply =
        readReleaseManifest(R"({"version": "2.4.0", "notes": "Faster reports.", "pub_date": "2025-03-01",
        "platforms": {"darwin-aarch64": {"url": "https://u.example/mac", "signature": "mac"},
                      "linux-x86_64": {"url": "https://u.example/linux", "signature": "linux"}}})",
                            PLATFORM, RUNNING);
    // Two things are needed: the reply succeeded, and it holds an offer. A success alone can also
    // mean there is nothing newer.
    ASSERT_TRUE(reply.isOk() && reply.value());
    // The other platform is listed first, so taking the first package instead of the matching one
    // would give the wrong url and signature.
    EXPECT_EQ(*reply.value(),
              (UpdateOffer{"2.4.0", "Faster reports.", "2025-03-01", "https://u.example/linux", "linux"}));
}

TEST(ReleaseManifestTest, installsOnlyTheNewerReleaseTheSignatureNames) {
    // The offer's version comes from the unsigned manifest; only the signed trusted comment
    // says what the package is, so a genuine old package relabelled as new is refused.
    struct Case {
        const char* name;
        const char* comment;
        const char* offered;
        bool allowed;
    };
    // The signed version must equal the offered one and also be newer than the running one. In the
    // row with 2.3.10-rc.1 the signed and offered versions agree, so only the comparison with
    // 2.3.10 refuses it. Fields may be separated by tabs or spaces and come in any order, but one
    // that is missing or does not parse refuses the package.
    const Case cases[] = {
        {"the offered release", "timestamp:1740820000\tfile:hourglen\tversion:2.4.0\tplatform:linux-x86_64",
         "2.4.0", true},
        {"fields separated by spaces, in any order", "platform:linux-x86_64 version:v2.4.0 file:hourglen",
         "2.4.0", true},
        {"an older release labelled newer", "file:hourglen version:2.3.9 platform:linux-x86_64", "9.9.9",
         false},
        {"the running release labelled newer", "file:hourglen version:2.3.10 platform:linux-x86_64", "2.4.0",
         false},
        {"another release than the offer", "file:hourglen version:2.5.0 platform:linux-x86_64", "2.4.0",
         false},
        {"a pre-release of the running one", "file:hourglen version:2.3.10-rc.1 platform:linux-x86_64",
         "2.3.10-rc.1", false},
        {"another platform", "file:hourglen version:2.4.0 platform:linux-aarch64", "2.4.0", false},
        {"no platform", "file:hourglen version:2.4.0", "2.4.0", false},
        {"no version", "timestamp:1740820000\tfile:hourglen", "2.4.0", false},
        {"a version that is not one", "file:hourglen version:latest platform:linux-x86_64", "2.4.0", false},
        {"a version hidden in another field", "file:version:2.4.0 platform:linux-x86_64", "2.4.0", false},
        {"nothing", "", "2.4.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkSignedRelease(c.comment, c.offered, PLATFORM, RUNNING).isOk(), c.allowed) << c.name;
}

TEST(ReleaseManifestTest, installsOnlyThePackageSignedAsTheProgram) {
    // A release signs its other files with the same key, version and platform; only the
    // file's name tells them from the program.
    struct Case {
        const char* name;
        const char* comment;
        bool allowed;
    };
    // Version and platform are right in each row, so the file field alone decides. It must match
    // in full: hourglen-cli and hourglen.tar.gz both begin with the program's name and are still
    // refused. A field's name ends at its first colon, so note:file:hourglen is a note and names
    // no file.
    const Case cases[] = {
        {"no file named", "timestamp:1740820000\tversion:2.4.0\tplatform:linux-x86_64", false},
        {"another file of the release", "file:hourglen-cli version:2.4.0 platform:linux-x86_64", false},
        {"the release's archive", "file:hourglen.tar.gz version:2.4.0 platform:linux-x86_64", false},
        {"an empty name", "file: version:2.4.0 platform:linux-x86_64", false},
        {"the name hidden in another field", "note:file:hourglen version:2.4.0 platform:linux-x86_64", false},
        {"the program", "timestamp:1740820000\tfile:hourglen\tversion:2.4.0\tplatform:linux-x86_64", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkSignedRelease(c.comment, "2.4.0", PLATFORM, RUNNING).isOk(), c.allowed) << c.name;
}

TEST(ReleaseManifestTest, aProgramThatCannotTellItsVersionIsOfferedNothing) {
    const std::string json =
        R"({"version": "9.9.9", "platforms": {"linux-x86_64": {"url": "https://u.example/h", "signature": "s"}}})";
    // Neither text parses as a version, so nothing can be called newer than it. Reading the
    // manifest still succeeds, without an offer even for 9.9.9, and the signed check refuses the
    // package on its own account.
    for (const char* running : {"", "unknown"}) {
        auto reply = readReleaseManifest(json, PLATFORM, running);
        ASSERT_TRUE(reply.isOk()) << running;
        EXPECT_FALSE(reply.value()) << running;
        EXPECT_FALSE(checkSignedRelease("file:hourglen version:9.9.9 platform:linux-x86_64", "9.9.9",
                                        PLATFORM, running)
                         .isOk());
    }
}
