// The "Synchronise" dialog and the window's synchronisation command around it.
#include "dialogs/FormSynchronise.h"

#include "app/MainWindowServices.h"
#include "app/OfflineState.h"
#include "dialogs/DialogTestSupport.h"
#include "weblog/BRWeblogSync.h"

#include <QPushButton>
#include <QSpinBox>

namespace brontle::test {
namespace {

// The spin box starts at 25 and is bounded from 1 to 999. AskSynchroniseCount returns the chosen
// value on OK. On Cancel it returns nullopt, even after the value was changed to 40.
TEST(SynchroniseDialogTest, AsksOneToNineHundredNinetyNineItemsAndCancelGivesNothing) {
    TSynchroniseForm form;
    EXPECT_EQ(form.windowTitle(), "Synchronise");
    EXPECT_EQ(form.helpTopic(), "synchronisation");
    auto* count = Control<QSpinBox>(&form, "seCount");
    EXPECT_EQ(count->value(), 25);
    EXPECT_EQ(count->minimum(), 1);
    EXPECT_EQ(count->maximum(), 999);

    // OnNextModal registers a callback for the next modal dialog, so it must be set up before the
    // call that opens that dialog.
    OnNextModal([](QWidget* dialog) {
        Control<QSpinBox>(dialog, "seCount")->setValue(7);
        Control<QPushButton>(dialog, "btnOk")->click();
    });
    EXPECT_EQ(AskSynchroniseCount(nullptr), std::optional<int>(7));

    OnNextModal([](QWidget* dialog) {
        Control<QSpinBox>(dialog, "seCount")->setValue(40);
        Control<QPushButton>(dialog, "btnCancel")->click();
    });
    EXPECT_EQ(AskSynchroniseCount(nullptr), std::nullopt);
}

// The command with its choice and its messages answered by the test.
class TSyncServices : public TMainWindowServices {
public:
    // Returns the count the test set, in place of asking the user; 0 is what a cancelled choice
    // gives.
    int chooseSynchroniseCount() override { return choice; }
    // Records each count and then runs the base command, so runs shows whether synchronise got as
    // far as posting.
    void synchronisePosts(int count) override {
        runs.push_back(count);
        TMainWindowServices::synchronisePosts(count);
    }
    // Collects message texts instead of showing a box; the caption and icon are ignored.
    void showPostMessage(const QString& text, const QString&, QMessageBox::Icon) override {
        messages << text;
    }
    int choice = 0;
    std::vector<int> runs;
    QStringList messages;
};

TEST(SynchroniseCommandTest, NothingChosenDoesNothingAndOfflineRefuses) {
    TSyncServices services;
    services.choice = 0; // "Last x Items" cancelled
    services.synchronise();
    EXPECT_TRUE(services.runs.empty());

    // With work offline switched on, a chosen count still reaches synchronisePosts (runs holds
    // 10). The base implementation then reports kSynchroniseOffline as its only message.
    services.offlineState().workOfflineClicked(true);
    services.choice = 10;
    services.synchronise();
    EXPECT_EQ(services.runs, std::vector<int>{10});
    EXPECT_EQ(services.messages, QStringList{QString::fromLatin1(kSynchroniseOffline)});
}

} // namespace
} // namespace brontle::test
