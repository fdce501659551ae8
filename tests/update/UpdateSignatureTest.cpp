// The manifest's signature covers the bytes the server sent less the signature element, and
// nothing is read from a manifest whose signature does not hold; version numbers compare as
// numbers.
#include "UpdateTestSupport.h"
#include "update/BRUpdateManifest.h"
#include "update/BRUpdateVersion.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::TestPublisher;

// A result of nullopt means a side is not a dotted number. The test expects that for empty text,
// letters, an empty part, a trailing dot, a suffix, a minus sign, and a single ten-digit part.
// Spaces around a version are accepted.
TEST(UpdateVersionTest, DottedNumbersCompareNumerically) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"2.0.10", "2.0.9", 1},        {"2.0.9", "2.0.10", -1},
        {"2.0.5", "2.0.5.0", 0},       {"2.1", "2.0.5.0", 1},
        {"10.0", "9.9.9.9", 1},        {" 2.0.6 ", "2.0.5.0", 1},
        {"2.0.5.0", "2.0.5.1", -1},    {"", "2.0", std::nullopt},
        {"2.x", "2.0", std::nullopt},  {"2..1", "2.0", std::nullopt},
        {"2.0.", "2.0", std::nullopt}, {"2.0 beta", "2.0", std::nullopt},
        {"-1", "2.0", std::nullopt},   {"1234567890", "2.0", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<int> order = CompareVersions(c.a, c.b);
        ASSERT_EQ(c.order.has_value(), order.has_value()) << c.a << " vs " << c.b;
        if (order) {
            // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before comparing.
            EXPECT_EQ(*c.order, (*order > 0) - (*order < 0)) << c.a << " vs " << c.b;
        }
    }
    // An unreadable version is never newer.
    EXPECT_FALSE(IsNewerVersion("garbage", "2.0.5.0"));
    EXPECT_TRUE(IsNewerVersion("2.0.10.0", "2.0.9.0"));
}

TEST(UpdateManifestTest, SignedManifestReadsItsValues) {
    TestPublisher publisher;
    const std::string manifest =
        publisher.Manifest("2.1.0.0", "https://downloads.example/", "reader.deb", "abc");
    auto values = ReadSignedManifest(manifest, publisher.Key());
    ASSERT_TRUE(values);
    EXPECT_EQ("reader.deb", values->fileName);
    EXPECT_EQ("2.1.0.0", values->availableVersion);
    EXPECT_EQ("https://downloads.example/reader.deb", values->DownloadAddress());
    // 3 is the length of "abc", the installer bytes this manifest was made for.
    EXPECT_EQ(3u, values->fileSize);
    // The test publisher appends " (test)" to the version for display.
    EXPECT_EQ("2.1.0.0 (test)", values->displayVersion);
    EXPECT_EQ(publisher.SignInstaller("abc"), values->installerSignature);

    // Signatures written with upper-case digits and wrapped over lines are the same signature.
    auto split = SplitManifestSignature(manifest);
    ASSERT_TRUE(split);
    std::string upper = split->signatureHex;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string rewrapped = manifest;
    rewrapped.replace(rewrapped.find(split->signatureHex), split->signatureHex.size(),
                      upper.substr(0, 64) + "\n   " + upper.substr(64));
    EXPECT_TRUE(ReadSignedManifest(rewrapped, publisher.Key()));
}

// Flips the lowest bit of each byte outside the signature element, one at a time; every such
// manifest must fail.
TEST(UpdateManifestTest, EveryChangedByteOutsideTheSignatureBreaksIt) {
    TestPublisher publisher;
    const std::string manifest =
        publisher.Manifest("2.1.0.0", "https://downloads.example/", "reader.deb", "abc");
    const std::size_t signatureStart = manifest.find("<FileSignature>");
    const std::size_t signatureEnd =
        manifest.find("</FileSignature>") + std::string("</FileSignature>").size();
    for (std::size_t i = 0; i < manifest.size(); ++i) {
        // The element itself is skipped because it is the one part the signature does not cover.
        if (i >= signatureStart && i < signatureEnd)
            continue;
        std::string tampered = manifest;
        tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
        EXPECT_FALSE(ReadSignedManifest(tampered, publisher.Key())) << "byte " << i;
    }
    // Added or removed bytes too.
    EXPECT_FALSE(ReadSignedManifest(manifest + " ", publisher.Key()));
    EXPECT_FALSE(ReadSignedManifest(manifest.substr(1), publisher.Key()));
    // And a changed signature.
    std::string badSignature = manifest;
    char& digit = badSignature[signatureStart + std::string("<FileSignature>").size()];
    // Changes the signature's first digit between '0' and '1', so the digit differs whatever it
    // was.
    digit = digit == '0' ? '1' : '0';
    EXPECT_FALSE(ReadSignedManifest(badSignature, publisher.Key()));
}

TEST(UpdateManifestTest, OtherKeysAndMalformedSignatureElementsAreRefused) {
    TestPublisher publisher;
    TestPublisher stranger;
    const std::string manifest =
        publisher.Manifest("2.1.0.0", "https://downloads.example/", "reader.deb", "abc");
    EXPECT_FALSE(ReadSignedManifest(manifest, stranger.Key()));
    // A default, empty key verifies nothing.
    EXPECT_FALSE(ReadSignedManifest(manifest, TUpdatePublicKey()));
    // The stranger's own, valid manifest is no good to a program that trusts the publisher.
    EXPECT_FALSE(ReadSignedManifest(
        stranger.Manifest("9.0", "https://evil.example/", "reader.deb", "x"), publisher.Key()));

    const std::string signature = SplitManifestSignature(manifest)->signatureHex;
    const std::string element = "<FileSignature>" + signature + "</FileSignature>";
    // Each form breaks the element's shape in turn: an attribute, self-closing, a second element,
    // a comment inside, no closing tag, and non-hex digits. Every one must be refused though the
    // hex itself holds.
    const std::string forms[] = {
        "<FileSignature kind=\"ed25519\">" + signature + "</FileSignature>",
        "<FileSignature/>",
        "<FileSignature>" + signature + "</FileSignature><FileSignature></FileSignature>",
        "<FileSignature><!-- -->" + signature + "</FileSignature>",
        "<FileSignature>" + signature,
        "<FileSignature>" + signature + "zz</FileSignature>",
    };
    for (const std::string& form : forms) {
        std::string changed = manifest;
        // Replaces exactly the element the publisher wrote, so nothing else changes.
        changed.replace(changed.find(element), element.size(), form);
        EXPECT_FALSE(ReadSignedManifest(changed, publisher.Key())) << form;
    }
    // A manifest without any signature element.
    std::string unsigned_ = manifest;
    unsigned_.erase(unsigned_.find(element), element.size());
    EXPECT_FALSE(ReadSignedManifest(unsigned_, publisher.Key()));
}

TEST(UpdateManifestTest, SignatureOfOnePurposeDoesNotPassForTheOther) {
    TestPublisher publisher;
    const std::string data = "the same bytes";
    const std::string installerSignature = publisher.SignInstaller(data);
    // The purpose is part of what is signed, so one digest and key pass only for the purpose they
    // were signed for.
    EXPECT_TRUE(VerifyUpdateDigest(Sha512Of(data), TUpdateSignaturePurpose::Installer,
                                   installerSignature, publisher.Key()));
    EXPECT_FALSE(VerifyUpdateDigest(Sha512Of(data), TUpdateSignaturePurpose::Manifest,
                                    installerSignature, publisher.Key()));
}

TEST(UpdateManifestTest, KeysAndFileNamesAreCheckedForShape) {
    // A key must be exactly 64 hex digits. 63, 66, a non-hex digit and empty text all give an
    // empty key.
    EXPECT_TRUE(TUpdatePublicKey::FromHex(std::string(64, 'a')).Empty() == false);
    for (const std::string& bad :
         {std::string(63, 'a'), std::string(66, 'a'), std::string(64, 'g'), std::string()})
        EXPECT_TRUE(TUpdatePublicKey::FromHex(bad).Empty()) << bad;

    // Letters, digits, "+", "-", "_" and "." are accepted in a file name.
    for (const char* name : {"brontle-reader_2.1_amd64.deb", "Brontle+Reader-2.1.zip"})
        EXPECT_TRUE(IsSafeInstallerFileName(name)) << name;
    // Rejected: empty and dot-only names, any separator, a leading dot, a space, a backslash and a
    // semicolon.
    for (const char* name : {"", ".", "..", "../reader.deb", "a/b.deb", ".hidden.deb",
                             "reader .deb", "reader\\x.deb", "reader;rm.deb"})
        EXPECT_FALSE(IsSafeInstallerFileName(name)) << name;
}

} // namespace
} // namespace brontle
