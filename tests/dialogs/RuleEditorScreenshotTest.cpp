// The picture of the rule editor with its preview, for the README and for review.
// scripts/rules-screenshot.sh runs this test under Xvfb with BRONTLE_RULES_SCREENSHOT set to the
// file to write; without that variable the test has nothing to do and skips.
#include "DialogTestSupport.h"
#include "dialogs/FormRuleEditor.h"

#include <QImage>
#include <QSignalSpy>

#include <cstdlib>

namespace brontle::test {
namespace {

// Adds nothing to the store fixture: the test builds its own feeds and items.
class RuleEditorScreenshot : public DialogStoreTest {};

TEST_F(RuleEditorScreenshot, EditorWithItsPreview) {
    const char* target = std::getenv("BRONTLE_RULES_SCREENSHOT");
    // Unset or empty both skip. An empty path could not be written.
    if (target == nullptr || *target == '\0')
        GTEST_SKIP() << "set BRONTLE_RULES_SCREENSHOT to the PNG file to write";

    // The Podcasts folder holds the science feed, while the news feed sits outside it. The rule's
    // scope then leaves out all twelve news items.
    const int podcasts = Add("Podcasts", IdOfType(ntFeeds), ntFolder);
    const int science = Add("http://feeds.test/science-weekly", podcasts);
    const int news = Add("http://feeds.test/morning-news", IdOfType(ntFeeds));
    // Six of these eight titles start with "Episode N:". "Listener questions" and "Special: live
    // from the lab" do not match the pattern.
    const char* titles[] = {"Episode 41: Tidal power",     "Episode 42: The deep sea",
                            "Listener questions",          "Episode 43: Comets up close",
                            "Episode 44: Bees in winter",  "Special: live from the lab",
                            "Episode 45: Glaciers, again", "Episode 46: Batteries"};
    for (const char* title : titles)
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, FirstSeen) VALUES (:F, :T, 45000)")
            .Bind("F", science)
            .Bind("T", std::string(title))
            .Execute();
    for (int i = 0; i < 12; ++i)
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, FirstSeen) VALUES (:F, :T, 45000)")
            .Bind("F", news)
            .Bind("T", "Morning briefing " + std::to_string(i + 1))
            .Execute();

    TRule rule;
    rule.name = "Flag new episodes";
    rule.scope = {podcasts};
    // Both conditions must hold for the count of 6 to come out. The regex keeps the six episode
    // titles.
    rule.conditions = {{TRuleField::Title, TRuleOperator::Matches, "^Episode \\d+:", false},
                       {TRuleField::AgeDays, TRuleOperator::LessThan, "30", false}};
    rule.actions = {TRuleAction::Flag, TRuleAction::Alert};
    TRuleEditorForm form(nullptr, rule);
    form.show();
    QSignalSpy shown(&form, &TRuleEditorForm::previewShown);
    // Waits until a preview count has been shown (it reads below zero until then), or until a
    // 20-second wait passes with no preview.
    while (form.previewCount() < 0 && shown.wait(20000)) {
    }
    // 6: the episode titles in the science feed. The news items are out of scope, and the other
    // two titles fail the pattern.
    ASSERT_EQ(form.previewCount(), 6);
    // Pending events are handled first so the grabbed image shows the finished preview.
    QApplication::processEvents();
    // QImage::save picks the format from the file suffix. Its result is asserted, so a path that
    // cannot be written fails the test.
    ASSERT_TRUE(form.grab().toImage().save(QString::fromLocal8Bit(target)));
}

} // namespace
} // namespace brontle::test
