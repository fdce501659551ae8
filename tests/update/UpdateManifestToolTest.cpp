// The publisher's tool end to end: a key pair it makes, a manifest and installer it signs, served
// on 127.0.0.1, lead a build with that public key to the offer, and the installer's signature
// holds; a manifest of the publisher's own is signed as it is.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "update/BRUpdateCheck.h"
#include "update/BRUpdateManifest.h"
#include "update/BRUpdateSignature.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;

// The tool is expected in the same build folder as the command-line program.
const std::string kTool =
    (fs::path(BRONTLE_CLI_PATH).parent_path() / "brontle-update-manifest").string();

class UpdateManifestToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // keygen writes the private key to the file and prints the public key in hex on its first
        // output line.
        const test::CommandResult made = RunProgram(kTool, {"keygen", keyFile()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        publicKey = made.out.substr(0, made.out.find('\n'));
        ASSERT_FALSE(TUpdatePublicKey::FromHex(publicKey).Empty()) << made.out;
        // The test expects the key file to be readable and writable by its owner only (0600).
        EXPECT_EQ(fs::status(keyFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string keyFile() const { return (temp.path() / "update.key").string(); }

    test::TempDir temp;
    std::string publicKey;
    test::LocalHttpServer server;
};

TEST_F(UpdateManifestToolTest, AManifestItMakesLeadsAKeyedBuildToTheOfferOf127001) {
    // Control bytes, "&" and "<" in the installer must not disturb the manifest; only their size
    // and signature enter it.
    const std::string installer = "installer bytes \x01\x02 & <more>";
    test::WriteFile(temp.path() / "brontle-reader_9.1.0_amd64.deb", installer);
    const test::CommandResult made =
        RunProgram(kTool, {"make", "--key", keyFile(), "--installer",
                           (temp.path() / "brontle-reader_9.1.0_amd64.deb").string(), "--version",
                           "9.1.0.0", "--display-version", "9.1 & more", "--location",
                           server.Url("/files/"), "--element", "Published=2026-12-14"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("<Published>2026-12-14</Published>"), std::string::npos) << made.out;
    server.Get("/Manifest2.xml",
               [manifest = made.out](const httplib::Request&, httplib::Response& res) {
                   res.set_content(manifest, "text/xml");
               });

    TUpdateCheckRequest request;
    request.manifestLocation = server.Url("/Manifest2.xml");
    request.currentVersion = "2.0.5.0";
    request.key = TUpdatePublicKey::FromHex(publicKey);
    request.http.proxyOption = kProxyDirect;
    const TUpdateCheckResult result = CheckForUpdate(request);
    ASSERT_TRUE(result.offer);
    // The download address is the location followed by the installer's file name.
    EXPECT_EQ(result.offer->downloadAddress, server.Url("/files/brontle-reader_9.1.0_amd64.deb"));
    EXPECT_EQ(result.offer->displayVersion, "9.1 & more");
    EXPECT_EQ(result.offer->fileSize, installer.size());
    // The signature in the manifest holds for the installer's own bytes under the Installer
    // purpose.
    EXPECT_TRUE(VerifyUpdateDigest(Sha512Of(installer), TUpdateSignaturePurpose::Installer,
                                   result.offer->installerSignature, request.key));

    // Another key's build is offered nothing.
    request.key = TUpdatePublicKey::FromHex(GenerateUpdateKeyPair().second);
    EXPECT_FALSE(CheckForUpdate(request).offer);
}

TEST_F(UpdateManifestToolTest, SignsAManifestOfThePublishersOwnAndRefusesWhatItCannotSign) {
    // The empty FileSignature element marks where the tool puts the signature.
    const std::string own = "<Manifest>\n  <FileSignature></FileSignature>\n"
                            "  <FileName>reader.deb</FileName>\n</Manifest>\n";
    test::WriteFile(temp.path() / "own.xml", own);
    const test::CommandResult signedOwn =
        RunProgram(kTool, {"sign", "--key", keyFile(), (temp.path() / "own.xml").string()});
    ASSERT_EQ(signedOwn.exitCode, 0) << signedOwn.err;
    // The signed output must verify against the key made in SetUp.
    const auto read = ReadSignedManifest(signedOwn.out, TUpdatePublicKey::FromHex(publicKey));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fileName, "reader.deb");

    test::WriteFile(temp.path() / "bad.key", "not a key\n");
    test::WriteFile(temp.path() / "nomarker.xml", "<Manifest/>");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Key problems end with exit code 1; missing markers, bad file names, missing arguments and
    // unknown commands end with 2.
    const Case cases[] = {
        {{"keygen", keyFile()}, 1}, // never over an existing key
        {{"sign", "--key", (temp.path() / "bad.key").string(), (temp.path() / "own.xml").string()},
         1},
        {{"sign", "--key", keyFile(), (temp.path() / "nomarker.xml").string()}, 2},
        {{"make", "--key", keyFile(), "--installer", (temp.path() / "own.xml").string(),
          "--version", "1", "--location", "https://downloads.example/", "--file-name", "../x"},
         2},
        {{"make", "--key", keyFile()}, 2},
        {{"frobnicate"}, 2},
    };
    for (const Case& c : cases) {
        const test::CommandResult result = RunProgram(kTool, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << " " << result.err;
        // Every failure writes nothing to standard output, so no half-made manifest can be
        // captured.
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

} // namespace
} // namespace brontle
