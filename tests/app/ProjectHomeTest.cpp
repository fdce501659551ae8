// Help > Brontle Reader Online: shown only for a web address the build was given, and then it
// opens that address; a build without one (the default) has no such entry.
#include "app/ProjectHome.h"
#include "BrontleAddresses.h"
#include "ItemListTestSupport.h"
#include "app/ReaderCommands.h"

#include <QAction>
#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(ProjectHomeTest, OnlyAWebAddressMakesTheCommandAndItOpensThatAddress) {
    struct Case {
        const char* address;
        bool shown;
    };
    const Case cases[] = {
        {"", false},
        {"https://brontle.example/", true},
        {"http://127.0.0.1:8080/home", true},
        {"brontle-page://start/index.html", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
    };
    for (const Case& c : cases) {
        QAction command("Brontle Reader Online");
        QList<QUrl> opened;
        SetUpProjectHomeCommand(&command, QString::fromUtf8(c.address),
                                [&](const QUrl& url) { opened << url; });
        EXPECT_EQ(command.isVisible(), c.shown) << c.address;
        command.trigger();
        EXPECT_EQ(opened, c.shown ? QList<QUrl>{QUrl(c.address)} : QList<QUrl>{}) << c.address;
    }
}

class ProjectHomeWindowTest : public ::testing::Test, protected test::TReaderWindowFixture {};

TEST_F(ProjectHomeWindowTest, TheHelpMenuOffersTheBuildsHomePageOnlyWhenItHasOne) {
    openWindow();
    EXPECT_EQ(ProjectHomeAddress(), QString::fromUtf8(BRONTLE_PROJECT_HOME));
    EXPECT_EQ(window().commands()["blbBrontleReaderOnline"]->isVisible(),
              !ProjectHomeAddress().isEmpty());
}

} // namespace
} // namespace brontle
