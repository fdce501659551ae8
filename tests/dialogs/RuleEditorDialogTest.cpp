// The rule editor's live preview in the real dialog: the count follows what the user types,
// worked out off the UI thread, and a bad regular expression shows its fault under its row.
#include "DialogTestSupport.h"
#include "dialogs/FormRuleEditor.h"
#include "dialogs/FormRules.h"
#include "rules/BRRuleStore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace brontle::test {
namespace {

class RuleEditorDialogTest : public DialogStoreTest {
protected:
    void AddTitled(int feedId, const std::string& title) {
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus, FirstSeen) VALUES "
                     "(:FeedId, :Title, 0, 45000)")
            .Bind("FeedId", feedId)
            .Bind("Title", title)
            .Execute();
    }

    // Waits for the previews from now on until one shows `expected`; each wait ends at the
    // next preview, and the last one shown is returned when none comes.
    static int PreviewReaching(TRuleEditorForm& form, int expected) {
        QSignalSpy shown(&form, &TRuleEditorForm::previewShown);
        while (shown.wait(20000))
            if (shown.last().at(0).toInt() == expected)
                return expected;
        return form.previewCount();
    }
};

TEST_F(RuleEditorDialogTest, ThePreviewCountFollowsTheTyping) {
    const int feed = Add("http://feeds.test/preview", IdOfType(ntFeeds));
    for (int i = 0; i < 20; ++i)
        AddTitled(feed, (i % 2 ? "alpha " : "beta ") + std::to_string(i));
    TRule rule;
    rule.name = "Alphas";
    rule.conditions = {{TRuleField::Title, TRuleOperator::Contains, "ALPHA", false}};
    rule.actions = {TRuleAction::Flag};
    TRuleEditorForm form(nullptr, rule);

    EXPECT_EQ(PreviewReaching(form, 10), 10);
    EXPECT_TRUE(form.previewCountLabel()->text().startsWith("10 of the"))
        << form.previewCountLabel()->text().toStdString();
    EXPECT_EQ(form.findChild<QListWidget*>("lvPreview")->count(), 10);

    // "alpha 1", "alpha 11", ..., "alpha 19": the odd numbers with a 1 after the blank.
    QTest::keyClicks(form.conditionValue(0), " 1");
    EXPECT_EQ(PreviewReaching(form, 6), 6);

    // A pattern that does not compile: its fault under the row, no count.
    QComboBox* op = form.conditionOperator(0);
    op->setCurrentIndex(op->findText("matches"));
    form.conditionValue(0)->setText("alpha (1");
    EXPECT_EQ(PreviewReaching(form, -1), -1);
    EXPECT_FALSE(form.conditionError(0)->isHidden());
    EXPECT_TRUE(form.conditionError(0)->text().startsWith("not a valid regular expression"));

    form.conditionValue(0)->setText("^alpha (1|3)$");
    EXPECT_EQ(PreviewReaching(form, 2), 2);
    EXPECT_TRUE(form.conditionError(0)->isHidden());
    EXPECT_EQ(form.rule().conditions[0].value, "^alpha (1|3)$");
}

TEST_F(RuleEditorDialogTest, TheListShowsTheRulesInOrderAndStoresTheEnableBox) {
    for (const char* name : {"First", "Second", "Third"}) {
        TRule rule;
        rule.name = name;
        rule.conditions = {{TRuleField::Title, TRuleOperator::Contains, "x", false}};
        rule.actions = {TRuleAction::MarkRead};
        AddRule(rule);
    }
    TRulesForm form;
    QListWidget* list = form.list();
    ASSERT_EQ(list->count(), 3);
    list->setCurrentRow(2);
    QPushButton* up = nullptr;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "&Up")
            up = b;
    ASSERT_NE(up, nullptr);
    up->click();
    std::vector<std::string> names;
    for (const TRule& rule : LoadRules())
        names.push_back(rule.name);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Third", "Second"}));

    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(LoadRules()[0].enabled);
}

} // namespace
} // namespace brontle::test
