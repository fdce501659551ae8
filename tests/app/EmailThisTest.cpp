// "E-mail This": the mailto: address it builds and the five-item limit, with items from a real
// database.
#include "app/EmailThis.h"
#include "AppTestSupport.h"
#include "store/BRDatabase.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace brontle {
namespace {

// Subject and body as a mail program reads them back from the address.
std::pair<QString, QString> SubjectAndBody(const QUrl& address) {
    const QUrlQuery query(address);
    return {query.queryItemValue("subject", QUrl::FullyDecoded),
            query.queryItemValue("body", QUrl::FullyDecoded)};
}

TEST(EmailThis, TextsSurviveTheAddressWhateverTheyHold) {
    const QUrl address =
        EmailThisAddress({{"Caf&eacute; &amp; cr&egrave;me #1",
                           "<p>Line one<br>\nline &amp; two</p>", "http://a.test/x?a=1&b=2#top"},
                          {"Zweite Überschrift", "", ""}});
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.scheme(), "mailto");
    // Nothing of the items' texts is left unescaped in the address itself.
    const QByteArray encoded = address.toEncoded();
    EXPECT_EQ(encoded.count('&'), 1) << encoded.toStdString();
    EXPECT_FALSE(encoded.contains('#'));
    EXPECT_FALSE(encoded.contains('\n'));

    const auto [subject, body] = SubjectAndBody(address);
    EXPECT_EQ(subject, "Café & crème #1");
    EXPECT_EQ(body, "\r\n\r\n---------------------------------\r\nCafé & crème #1\r\n\r\n"
                    "Line one line & two\r\n\r\nhttp://a.test/x?a=1&b=2#top"
                    "\r\n\r\n---------------------------------\r\nZweite Überschrift\r\n\r\n");
}

TEST(EmailThis, LongTitlesAndTextsAreCut) {
    const QString title = QString(99, 'a') + QString::fromUtf8("\U0001F600") + "tail";
    const QString text = QString(250, 'b');
    const auto [subject, body] = SubjectAndBody(EmailThisAddress({{title, text, ""}}));
    // The 100th character would split a pair of surrogates: the cut comes before it.
    EXPECT_EQ(subject, QString(99, 'a'));
    EXPECT_TRUE(body.endsWith("\r\n\r\n" + QString(200, 'b')));
}

class MailRecordingServices : public test::TRecordingServices {
public:
    std::vector<int> selection;
    std::vector<QUrl> mailed;
    std::vector<int> selectedItemIds() override { return selection; }
    void openMailAddress(const QUrl& address) override { mailed.push_back(address); }
};

TEST(EmailThis, MoreThanFiveItemsAskAndMailTheFirstFive) {
    test::TReaderFixture fixture;
    const int feed = fixture.addFeed("http://a.test/feed", fixture.nodeOfType(ntFeeds));
    fixture.addItems(feed, 7, 0);
    std::vector<int> ids;
    Statement rows = SharedConnection().Prepare("SELECT Id FROM FeedItem ORDER BY Id");
    while (rows.Step())
        ids.push_back(static_cast<int>(rows.Int(0)));
    ASSERT_EQ(ids.size(), 7u);

    MailRecordingServices services;
    services.emailThis(); // nothing selected: nothing happens
    EXPECT_TRUE(services.mailed.empty());
    EXPECT_TRUE(services.questions.isEmpty());

    services.selection = ids;
    services.answers = {false};
    services.emailThis();
    EXPECT_EQ(services.questions, QStringList{kEmailThisLimitText});
    EXPECT_TRUE(services.mailed.empty());

    services.answers = {true};
    services.emailThis();
    ASSERT_EQ(services.mailed.size(), 1u);
    const QString body = QUrlQuery(services.mailed[0]).queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_EQ(body.count("---------------------------------"), 5);
}

} // namespace
} // namespace brontle
