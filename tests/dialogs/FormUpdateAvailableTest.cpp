// The update's question and download window against a real server on 127.0.0.1: a signed
// manifest leads to the question, the download, the signature check and the hand-off; a
// tampered installer to the corrupted-file message and nothing handed on; closing asks first.
#include "dialogs/FormUpdateAvailable.h"
#include "app/UpdateChecker.h"
#include "platform/BRPaths.h"
#include "settings/BROptions.h"
#include "store/BRVersionInfo.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "update/UpdateTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

namespace fs = std::filesystem;
using test::LocalHttpServer;

// A local HTTP server serves a manifest signed by a test publisher and the installer; each test
// checks for an update first, then drives the offer or the form itself.
class FormUpdateAvailableTest : public ::testing::Test {
protected:
    void SetUp() override { RecreateOptions(); }
    // The served body may differ from the bytes the manifest was signed over, which is how the
    // tampered test works.
    void ServeInstaller(const std::string& body) {
        server.Get("/files/reader.deb", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/octet-stream");
        });
    }
    // Serves a manifest for version 99.0 that points at /files/reader.deb, then runs the check; it
    // returns the offer, or nullopt when there is none.
    std::optional<TUpdateOffer> Check() {
        server.Get("/Manifest2.xml", [this](const httplib::Request&, httplib::Response& res) {
            // The manifest always describes the untampered `installer`, whatever ServeInstaller
            // serves, so a bad download shows up only at the signature check after it.
            res.set_content(
                publisher.Manifest("99.0", server.Url("/files/"), "reader.deb", installer),
                "text/xml");
        });
        TUpdateCheckRequest request;
        request.manifestLocation = server.Url("/Manifest2.xml");
        // The program's own version is the current one, so 99.0 comes out as newer.
        request.currentVersion = VersionInfo().FileVersion();
        request.key = publisher.Key();
        // No proxy, so requests go straight to the local server.
        request.http.proxyOption = kProxyDirect;
        return CheckForUpdate(request).offer;
    }
    // Each call makes a fresh checker with `window` as parent, so each case of the loop test
    // starts from a checker with no earlier state.
    TUpdateChecker& Checker() {
        auto* checker = new TUpdateChecker(&window, publisher.Key());
        THttpOptions http;
        http.proxyOption = kProxyDirect;
        checker->setHttpOptions(http);
        return *checker;
    }

    test::IsolatedUserFolders folders;
    LocalHttpServer server;
    test::TestPublisher publisher;
    // 200 KiB of installer: the progress bar counts KiB, so a full download reads 200, and the
    // 4096 bytes sent in the cancel test read 4.
    const std::string installer = test::InstallerBytes(200 * 1024);
    QWidget window;
};

TEST_F(FormUpdateAvailableTest, SignedUpdateIsAskedForDownloadedCheckedAndHandedOn) {
    ServeInstaller(installer);
    const std::optional<TUpdateOffer> offer = Check();
    ASSERT_TRUE(offer);
    TUpdateChecker& checker = Checker();
    std::vector<std::pair<QString, QString>> questions;
    std::vector<std::string> handedOn;
    // The checker asks the first question (upgrade?) and the form the second (exit and install?);
    // both go into one list, so their order is checked too.
    checker.setQuestion([&](const QString& text, const QString& caption) {
        questions.emplace_back(text, caption);
        return true;
    });
    checker.setFormRunner([&](TUpdateAvailableForm& form) {
        EXPECT_EQ("New Brontle Reader Available", form.windowTitle());
        EXPECT_EQ("Downloading Brontle Reader 99.0 (test). This may take a few minutes.",
                  form.label()->text());
        form.setQuestion([&](const QString& text, const QString& caption) {
            questions.emplace_back(text, caption);
            return true;
        });
        // Any message fails the test, because a good download must show none.
        form.setMessage(
            [](const QString& text, const QString&) { ADD_FAILURE() << text.toStdString(); });
        // The installer callback gets the downloaded file's path; comparing its bytes with
        // `installer` shows that the checked file is the one handed on.
        form.setInstaller([&](const std::string& path) {
            handedOn.push_back(path);
            EXPECT_EQ(installer, test::ReadFile(path)); // what is handed on is what was checked
            return TInstallResult::HandedToDesktop;
        });
        form.show();
        // The form closes itself after the hand-off; the test waits up to 30 s for that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 30000));
        EXPECT_EQ(200, form.progressBar()->value());
    });
    EXPECT_TRUE(checker.offer(*offer));
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ("Brontle Reader Update:  The newest version available is 99.0 (test) and the "
              "current version is " +
                  QString::fromStdString(VersionInfo().ProductVersion()) +
                  ". \nWould you like to upgrade?",
              questions[0].first);
    EXPECT_EQ("Brontle Reader Update Available", questions[0].second);
    EXPECT_EQ("Would you like to exit Brontle Reader and install the new version?",
              questions[1].first);
    EXPECT_EQ("Open New Version?", questions[1].second);
    // The download lands in the temp folder under the file name given in the manifest.
    EXPECT_EQ((std::vector<std::string>{GetTempFolder() + "reader.deb"}), handedOn);
    EXPECT_FALSE(checker.restartWanted()); // the package installer takes over; no restart
}

// How the installer was handed on decides whether the program starts itself again: only files
// replaced in place (a portable install) ask for a restart; a refused install ends nothing.
TEST_F(FormUpdateAvailableTest, OnlyAPortableInstallAsksForARestart) {
    ServeInstaller(installer);
    const std::optional<TUpdateOffer> offer = Check();
    ASSERT_TRUE(offer);
    // Each case pairs what the installer reports with whether offer() should report a hand-off and
    // whether a restart is wanted.
    struct Case {
        TInstallResult installed;
        bool handedOn;
        bool restart;
    };
    for (const Case& c : {Case{TInstallResult::Unpacked, true, true},
                          Case{TInstallResult::HandedToDesktop, true, false},
                          Case{TInstallResult::Refused, false, false}}) {
        TUpdateChecker& checker = Checker();
        checker.setQuestion([](const QString&, const QString&) { return true; });
        checker.setFormRunner([&](TUpdateAvailableForm& form) {
            form.setQuestion([](const QString&, const QString&) { return true; });
            form.setMessage([](const QString&, const QString&) {});
            form.setInstaller([&](const std::string&) { return c.installed; });
            form.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 30000));
        });
        // offer() is true when the installer reports Unpacked or HandedToDesktop, and false when
        // it reports Refused.
        EXPECT_EQ(c.handedOn, checker.offer(*offer)) << int(c.installed);
        EXPECT_EQ(c.restart, checker.restartWanted()) << int(c.installed);
    }
}

// Answering no never runs the form, and the server never gets a request for the installer.
TEST_F(FormUpdateAvailableTest, NoToTheQuestionDownloadsNothing) {
    ServeInstaller(installer);
    const std::optional<TUpdateOffer> offer = Check();
    ASSERT_TRUE(offer);
    TUpdateChecker& checker = Checker();
    checker.setQuestion([](const QString&, const QString&) { return false; });
    checker.setFormRunner([](TUpdateAvailableForm&) { ADD_FAILURE() << "window shown"; });
    EXPECT_FALSE(checker.offer(*offer));
    EXPECT_TRUE(server.LastRequest("/files/reader.deb").path.empty());
}

TEST_F(FormUpdateAvailableTest, TamperedInstallerIsReportedAndNothingIsHandedOn) {
    std::string tampered = installer;
    // Flipping one bit keeps the length the same, so only the signature check can catch the
    // change.
    tampered[1000] ^= 1;
    ServeInstaller(tampered);
    const std::optional<TUpdateOffer> offer = Check();
    ASSERT_TRUE(offer);
    // The form is built directly, without a checker, downloading into the temp folder with no
    // proxy.
    TUpdateAvailableForm form(*offer, publisher.Key(), GetTempFolder(), [] {
        THttpOptions http;
        http.proxyOption = kProxyDirect;
        return http;
    }());
    std::vector<std::pair<QString, QString>> messages;
    form.setMessage(
        [&](const QString& text, const QString& caption) { messages.emplace_back(text, caption); });
    form.setQuestion([](const QString&, const QString&) { return true; });
    // The installer must never be called for a file that fails the check.
    form.setInstaller([](const std::string&) {
        ADD_FAILURE() << "handed on";
        return TInstallResult::Refused;
    });
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 30000));
    // Exactly one message, the corrupted-file one with its caption.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("The downloaded file is damaged or has been tampered with, so it was not installed.\n"
              "Please report this problem to the Brontle Reader project.",
              messages[0].first);
    EXPECT_EQ("Downloaded File Corrupted", messages[0].second);
    EXPECT_FALSE(form.installChosen());
    // The damaged download is removed, not left in the temp folder.
    EXPECT_FALSE(fs::exists(GetTempFolder() + "reader.deb"));
}

TEST_F(FormUpdateAvailableTest, ClosingDuringTheDownloadAsksBeforeCancelling) {
    // Sends the first 4096 bytes, then blocks until the server stops (at most 30 s) and aborts, so
    // the download stays in progress while cancelling is tried.
    server.Get("/files/reader.deb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(installer.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0)
                                         return sink.write(installer.data(), 4096);
                                     server.WaitForStop(std::chrono::seconds(30));
                                     return false;
                                 });
    });
    const std::optional<TUpdateOffer> offer = Check();
    ASSERT_TRUE(offer);
    THttpOptions http;
    http.proxyOption = kProxyDirect;
    TUpdateAvailableForm form(*offer, publisher.Key(), GetTempFolder(), http);
    std::vector<QString> questions;
    bool answer = false;
    form.setQuestion([&](const QString& text, const QString& caption) {
        questions.push_back(caption + ": " + text);
        return answer;
    });
    form.setMessage(
        [](const QString& text, const QString&) { ADD_FAILURE() << text.toStdString(); });
    form.show();
    // Progress 4 means the first 4096 bytes have arrived and the download is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.progressBar()->value() == 4; }, 30000));

    form.cancelButton()->click(); // "No": the download goes on
    EXPECT_TRUE(form.isVisible());
    answer = true;
    // Answered yes, the form closes without choosing to install.
    form.cancelButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ((std::vector<QString>{"Cancel Auto Update: Do you want to cancel the auto update?",
                                    "Cancel Auto Update: Do you want to cancel the auto update?"}),
              questions);
    EXPECT_FALSE(form.installChosen());
    // After a short wait for the download to wind down, the temp folder is empty: no partial file
    // is left.
    QTest::qWait(50);
    EXPECT_TRUE(fs::is_empty(GetTempFolder()));
}

} // namespace
} // namespace brontle
