// The New Feed dialog subscribes only to web addresses: other schemes are refused with the
// reason while the dialog stays open, and feed: links become web addresses. (Blanks keep OK
// disabled, and the address field takes no line breaks at all.)
#include "DialogTestSupport.h"
#include "dialogs/FormNewFeed.h"
#include "store/BRFeeds.h"

#include <QPushButton>
#include <QTest>

namespace brontle::test {
namespace {

class NewFeedAddressTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // Keeps every feed id the dialog queues for refresh, so a test can show that a refused
        // address queued nothing.
        hooks.queueRefresh = [this](int id) { queued.push_back(id); };
    }

    TNewFeedHooks hooks;
    std::vector<int> queued;
};

TEST_F(NewFeedAddressTest, OtherSchemesAreRefusedAndTheDialogStaysOpen) {
    const long long before = FeedCount();
    // Each address is paired with the quoted scheme its refusal must name. In the last pair the
    // feed: prefix is taken off first, so the inner file: scheme is the one refused.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"javascript:alert(1)", "\"javascript:\""}, {"file:///etc/passwd", "\"file:\""},
        {"data:text/xml,<rss/>", "\"data:\""},      {"ftp://example.com/rss.xml", "\"ftp:\""},
        {"feed:file:///etc/passwd", "\"file:\""},
    };
    for (const auto& [address, reason] : refused) {
        SCOPED_TRACE(address);
        // A fresh dialog for each address, with no parent and -1 as the focused node.
        TNewFeedForm form(nullptr, -1, hooks);
        std::vector<std::string> errors;
        // Catches each message the dialog reports, so the test can count them without a message
        // window.
        form.setErrorReporter([&](QWidget*, const std::string& m) { errors.push_back(m); });
        form.setAddress(address);
        form.show();
        QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.addedFeed(), nullptr);
    }
    // Checked after the loop, so the count and the queue cover all five refusals together.
    EXPECT_EQ(FeedCount(), before);
    EXPECT_TRUE(queued.empty());
}

TEST_F(NewFeedAddressTest, AFeedLinkHandedOverIsStoredAsItsWebAddress) {
    for (const auto& [handed, stored] : std::vector<std::pair<std::string, std::string>>{
             {"feed://example.com/rss", "http://example.com/rss"},
             {"feed:https://example.com/atom", "https://example.com/atom"}}) {
        SCOPED_TRACE(handed);
        // ShowNewFeedDialog runs the dialog modally, so OK has to be clicked from inside it
        // through this handler.
        OnNextModal([](QWidget* dialog) {
            QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        });
        // -2 is neither a valid id nor -1, so a positive value afterwards can only have come from
        // the dialog.
        int newId = -2;
        EXPECT_TRUE(ShowNewFeedDialog(nullptr, handed, -1, &newId, hooks));
        ASSERT_GT(newId, 0);
        TBRFeed feed;
        feed.id = newId;
        ASSERT_TRUE(feed.Load());
        EXPECT_EQ(feed.uri, stored);
    }
}

} // namespace
} // namespace brontle::test
