// The introduction tour over the Tutorial.dat the build packs into the application folder: eight
// pages of a picture and a text, the buttons' rules, the archive unpacked once, and what a missing
// archive or picture does.
#include "common/BRIOUtils.h"
#include "dialogs/FormIntroduction.h"
#include "platform/BRPaths.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

namespace fs = std::filesystem;

class IntroductionTest : public ::testing::Test {
protected:
    QPushButton* button(TIntroductionForm& form, const char* name) {
        return form.findChild<QPushButton*>(name);
    }
    QString text(TIntroductionForm& form) {
        return form.findChild<QTextBrowser*>("jreTutorial")->toPlainText();
    }
    QImage picture(TIntroductionForm& form) {
        return form.findChild<QLabel*>("imTutorial")->pixmap().toImage();
    }
    fs::path temp() const { return GetTempFolder(); }

    test::IsolatedUserFolders folders_; // the build's application folder, a data folder of its own
};

// Every page: its own picture and text, Previous only off the first page, "&Finished" only on
// the last; one more Next closes; Previous from the last page brings "&Next >" back.
TEST_F(IntroductionTest, StepsThroughEightPagesByTheButtonRules) {
    TIntroductionForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Introduction");
    EXPECT_EQ(form.size(), QSize(561, 354));
    QPushButton* previous = button(form, "btnPrevious");
    QPushButton* next = button(form, "btnNext");
    EXPECT_TRUE(next->isDefault());

    QStringList texts;
    for (int page = 0; page < kTutorialPageCount; ++page) {
        SCOPED_TRACE(page);
        if (page > 0)
            QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(form.page(), page);
        EXPECT_EQ(previous->isEnabled(), page > 0);
        EXPECT_EQ(next->text(), page == kTutorialPageCount - 1 ? "&Finished" : "&Next >");
        EXPECT_FALSE(picture(form).isNull());
        EXPECT_LE(picture(form).width(), 167);
        EXPECT_FALSE(text(form).trimmed().isEmpty());
        EXPECT_FALSE(texts.contains(text(form))) << "page " << page << " repeats a text";
        texts << text(form);
    }
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(form.page(), 6);
    EXPECT_EQ(next->text(), "&Next >");
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // Back to the first page: Previous is disabled there again.
    TIntroductionForm again;
    again.show();
    QTest::mouseClick(button(again, "btnNext"), Qt::LeftButton);
    QTest::mouseClick(button(again, "btnPrevious"), Qt::LeftButton);
    EXPECT_EQ(again.page(), 0);
    EXPECT_FALSE(button(again, "btnPrevious")->isEnabled());
    QTest::mouseClick(button(again, "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(again.isVisible());
}

// The pictures are PNG files of the archive, and the page texts HTML; the archive is unpacked
// again only once the first page's picture has gone.
TEST_F(IntroductionTest, PagesComeFromTheArchiveUnpackedOnce) {
    { TIntroductionForm first; }
    for (int page = 0; page < kTutorialPageCount; ++page) {
        const fs::path picture = temp() / std::string(kTutorialPictures[page]);
        ASSERT_TRUE(fs::exists(picture)) << picture;
        EXPECT_EQ(test::ReadFile(picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
        EXPECT_FALSE(QImage(QString::fromStdString(picture.string())).isNull()) << picture;
        const std::string html = test::ReadFile(temp() / TutorialTextName(page));
        EXPECT_NE(html.find("<h1>"), std::string::npos) << TutorialTextName(page);
    }
    EXPECT_EQ(TutorialTextName(0), "page1.html");
    EXPECT_EQ(TutorialTextName(7), "page8.html");

    test::WriteFile(temp() / "page1.html", "<p>left from before</p>");
    {
        TIntroductionForm second;
        EXPECT_EQ(text(second), "left from before");
    }
    fs::remove(temp() / std::string(kTutorialPictures[0]));
    TIntroductionForm third;
    EXPECT_NE(text(third), "left from before");
    EXPECT_TRUE(fs::exists(temp() / std::string(kTutorialPictures[0])));
}

TEST_F(IntroductionTest, MissingArchiveKeepsTheTourClosedWithTheReason) {
    test::TempDir emptyAppFolder;
    test::ScopedEnv appDir("BRONTLE_APP_DIR", emptyAppFolder.str());
    EXPECT_THROW(TIntroductionForm form, EIOError);

    std::vector<std::string> reported;
    const bool shown = ShowIntroduction(
        nullptr, [&](QWidget*, const std::string& message) { reported.push_back(message); });
    EXPECT_FALSE(shown);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("Tutorial.dat"), std::string::npos) << reported[0];
}

// A page whose picture is gone is reported, and the tour stays on the page it shows, whole.
TEST_F(IntroductionTest, MissingPictureKeepsThePreviousPage) {
    TIntroductionForm form;
    std::vector<std::string> reported;
    form.setErrorReporter(
        [&](QWidget*, const std::string& message) { reported.push_back(message); });
    form.show();
    form.next();
    const QString pageTwoText = text(form);
    fs::remove(temp() / std::string(kTutorialPictures[2]));

    QTest::mouseClick(button(form, "btnNext"), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(std::string(kTutorialPictures[2])), std::string::npos);
    EXPECT_EQ(form.page(), 1);
    EXPECT_EQ(text(form), pageTwoText);
    EXPECT_TRUE(button(form, "btnPrevious")->isEnabled());
    EXPECT_EQ(button(form, "btnNext")->text(), "&Next >");
    QTest::mouseClick(button(form, "btnPrevious"), Qt::LeftButton);
    EXPECT_EQ(form.page(), 0);
}

} // namespace
} // namespace brontle
