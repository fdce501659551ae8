// The New Feed dialog fetches an address before it adds it, against a real server on 127.0.0.1:
// a feed is added, a page offers the feeds it names, a failure says what happened and adds
// nothing unless "Add Anyway" is pressed, and offline the address goes in unchecked.
#include "DialogTestSupport.h"
#include "dialogs/FormNewFeed.h"
#include "support/LocalHttpServer.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace brontle::test {
namespace {

// A minimal RSS 2.0 document with one item, which the check takes as a feed.
const char* kRss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Harbour</title>"
                   "<item><title>One</title><link>http://example.test/1</link></item>"
                   "</channel></rss>";

class NewFeedCheckTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        Options().SetProxyOption(1); // straight to 127.0.0.1, whatever the environment says
        // Uses the check that really fetches over HTTP, so the handlers below are what the dialog
        // sees.
        hooks.checkAddress = NetworkFeedAddressCheck();
        server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kRss, "application/rss+xml");
        });
        server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            // Two alternate links with relative hrefs; the expected list texts show they are
            // resolved against the page's own address.
            res.set_content("<html><head><link rel=\"alternate\" type=\"application/rss+xml\" "
                            "title=\"Posts\" href=\"/posts.xml\"><link rel=\"alternate\" "
                            "type=\"application/atom+xml\" title=\"Comments\" "
                            "href=\"/comments.atom\"></head><body>Hello</body></html>",
                            "text/html");
        });
        // Blocks until the server stops, for at most 30 s. A check of this address therefore stays
        // in Checking for as long as a test needs.
        server.Get("/stall.xml", [this](const httplib::Request&, httplib::Response& res) {
            server.WaitForStop(std::chrono::seconds(30));
            res.set_content(kRss, "application/rss+xml");
        });
    }

    // A dialog with the address typed in and OK pressed; waits for the check's outcome.
    std::unique_ptr<TNewFeedForm> OkAndWait(const std::string& address) {
        auto form = std::make_unique<TNewFeedForm>(nullptr, -1, hooks);
        form->setErrorReporter([this](QWidget*, const std::string& m) { errors.push_back(m); });
        form->setAddress(address);
        form->show();
        // The spy exists before the click, so no checkFinished emission can be missed.
        QSignalSpy finished(form.get(), &TNewFeedForm::checkFinished);
        QTest::mouseClick(Control<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);
        // The state right after the click shows the check runs asynchronously and has not ended
        // yet.
        EXPECT_EQ(TNewFeedForm::CheckState::Checking, form->checkState());
        // wait spins the event loop, which the asynchronous check needs to get its reply; 30 s
        // bounds a check that hangs.
        EXPECT_TRUE(finished.wait(30000)) << "the check never ended";
        return form;
    }
    long long FeedsAt(const std::string& address) {
        // Counts rows by exact Uri text, so a resolved or rewritten address would not match.
        return Int("SELECT COUNT(*) FROM Feed WHERE Uri = '" + address + "'");
    }

    TNewFeedHooks hooks;
    LocalHttpServer server;
    std::vector<std::string> errors;
};

TEST_F(NewFeedCheckTest, AFeedIsAddedOnceItAnswersAsAFeed) {
    const std::string address = server.Url("/feed.xml");
    auto form = OkAndWait(address);
    EXPECT_EQ(QDialog::Accepted, form->result());
    ASSERT_NE(form->addedFeed(), nullptr);
    EXPECT_EQ(address, form->addedFeed()->uri);
    // One request only: the address is fetched once, and adding it does not fetch it again.
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_TRUE(errors.empty());
}

TEST_F(NewFeedCheckTest, APageOffersTheFeedsItNamesAndOkAddsTheChosenOne) {
    auto form = OkAndWait(server.Url("/page.html"));
    EXPECT_EQ(TNewFeedForm::CheckState::Choosing, form->checkState());
    auto* list = Control<QListWidget>(form.get(), "lstFeeds");
    ASSERT_EQ(2, list->count());
    // Each entry reads "title (absolute address)", so /posts.xml appears as
    // server.Url("/posts.xml").
    EXPECT_EQ("Posts (" + server.Url("/posts.xml") + ")", FromQ(list->item(0)->text()));
    EXPECT_EQ("Comments (" + server.Url("/comments.atom") + ")", FromQ(list->item(1)->text()));
    // While the user chooses, the page itself is not subscribed.
    EXPECT_EQ(0, FeedsAt(server.Url("/page.html")));

    // Row 1 is the Comments feed; only that one is added, and Posts is not.
    list->setCurrentRow(1);
    QTest::mouseClick(Control<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, form->result());
    EXPECT_EQ(1, FeedsAt(server.Url("/comments.atom")));
    EXPECT_EQ(0, FeedsAt(server.Url("/posts.xml")));
}

TEST_F(NewFeedCheckTest, AFailureSaysWhatHappenedAndAddsNothingUnlessAddedAnyway) {
    // The lambda's server is destroyed at the end of the statement, so its port is closed again
    // and the attempt below is refused.
    const int closedPort = [] { return LocalHttpServer().port(); }(); // nobody listens there now
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/feed.xml";
    for (const auto& [address, says] : std::vector<std::pair<std::string, std::string>>{
             {server.Url("/missing.xml"), "Not found (404)"},
             {refused, "The server 127.0.0.1 refused the connection."}}) {
        SCOPED_TRACE(address);
        const long long before = FeedCount();
        auto form = OkAndWait(address);
        EXPECT_EQ(TNewFeedForm::CheckState::Failed, form->checkState());
        // lblCheck gives the reason in words: the HTTP status for the 404, and the host for the
        // refused connection.
        EXPECT_EQ(says, FromQ(Control<QLabel>(form.get(), "lblCheck")->text()));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(nullptr, form->addedFeed());
        EXPECT_EQ(before, FeedCount());

        // Add Anyway appears after a failure and accepts the dialog with the address as typed.
        auto* addAnyway = Control<QPushButton>(form.get(), "btnAddAnyway");
        ASSERT_TRUE(addAnyway->isVisible());
        QTest::mouseClick(addAnyway, Qt::LeftButton);
        EXPECT_EQ(QDialog::Accepted, form->result());
        EXPECT_EQ(1, FeedsAt(address));
    }
}

TEST_F(NewFeedCheckTest, CancelStopsTheCheckAndKeepsTheDialogOpen) {
    TNewFeedForm form(nullptr, -1, hooks);
    form.setAddress(server.Url("/stall.xml"));
    form.show();
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    // ASSERT, because the rest of the test relies on the stalled request still running.
    ASSERT_EQ(TNewFeedForm::CheckState::Checking, form.checkState());
    EXPECT_FALSE(Control<QPushButton>(&form, "btnOk")->isEnabled());
    // Cancel during a check stops the check instead of closing the dialog.
    QTest::mouseClick(Control<QPushButton>(&form, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(TNewFeedForm::CheckState::None, form.checkState());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Control<QPushButton>(&form, "btnOk")->isEnabled());
    EXPECT_EQ(nullptr, form.addedFeed());
}

TEST_F(NewFeedCheckTest, OfflineTheAddressIsAddedUncheckedAsBefore) {
    // Offline, OK skips the fetch. The address that would answer 404 is added, and the server sees
    // no request.
    hooks.isOffline = [] { return true; };
    TNewFeedForm form(nullptr, -1, hooks);
    const std::string address = server.Url("/missing.xml");
    form.setAddress(address);
    form.show();
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, form.result());
    EXPECT_EQ(1, FeedsAt(address));
    EXPECT_EQ(0u, server.RequestCount());
}

} // namespace
} // namespace brontle::test
