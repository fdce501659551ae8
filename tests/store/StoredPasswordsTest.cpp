// Finding the stored passwords that a lost or replaced key file made unreadable.
#include "StoreFixture.h"
#include "platform/BRSecrets.h"
#include "store/BRStoredPasswords.h"

using namespace brontle;
using namespace brontle::test;

namespace {

class StoredPasswordsTest : public StoreTest {
protected:
    int AddFeedWithPassword(const std::string& title, const std::string& password) {
        int id = Add(title, IdOfType(ntFeeds));
        TBRFeed feed;
        feed.id = id;
        EXPECT_TRUE(feed.Load());
        feed.password = password;
        EXPECT_TRUE(feed.Save());
        return id;
    }
};

TEST_F(StoredPasswordsTest, OnlyValuesUnderALostKeyAreReportedAndOnlyUntilRetyped) {
    Add("no password", IdOfType(ntFeeds));
    int first = AddFeedWithPassword("http://example.org/first.xml", "one");
    int second = AddFeedWithPassword("http://example.org/second.xml", "two");
    Options().SetCustomProxyPassword("proxy");
    EXPECT_TRUE(FindUnreadablePasswords().empty());
    EXPECT_EQ(DescribeUnreadablePasswords(FindUnreadablePasswords(), Db()), "");

    WriteFile(DataDir() / "secret.key", std::string(32, 'k'));
    AddFeedWithPassword("http://example.org/third.xml", "three"); // under the new key
    TBRFeed titled;
    titled.id = second;
    ASSERT_TRUE(titled.Load());
    titled.userEditedTitle = "My second";
    ASSERT_TRUE(titled.Save());

    TUnreadablePasswords found = FindUnreadablePasswords();
    EXPECT_TRUE(found.proxy);
    EXPECT_EQ(found.feedIds, (std::vector<int>{first, second}));
    const std::string message = DescribeUnreadablePasswords(found, Db());
    EXPECT_EQ(message.rfind(std::string(kPasswordMustBeEnteredAgain).substr(0, 40), 0), 0u)
        << message;
    EXPECT_NE(message.find("the proxy password"), std::string::npos) << message;
    EXPECT_NE(message.find("\"My second\""), std::string::npos) << message;

    // Typed again, they are readable under the new key and no longer reported.
    for (int id : {first, second}) {
        TBRFeed feed;
        feed.id = id;
        ASSERT_TRUE(feed.Load());
        feed.password = "again";
        ASSERT_TRUE(feed.Save());
    }
    Options().SetCustomProxyPassword("proxy again");
    EXPECT_TRUE(FindUnreadablePasswords().empty());
}

} // namespace
