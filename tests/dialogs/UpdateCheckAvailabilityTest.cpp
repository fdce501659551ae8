// A build without an update key has no update check at all: the option is hidden in Options and
// the checker never starts its job, whatever the setting says.
#include "DialogTestSupport.h"
#include "app/UpdateChecker.h"
#include "app/WindowJobs.h"
#include "dialogs/FormOptions.h"
#include "settings/BROptions.h"
#include "support/TestSupport.h"
#include "update/UpdateTestSupport.h"

#include <QCheckBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace brontle {
namespace {

class UpdateCheckAvailabilityTest : public test::DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        Options().SetCheckUpdates(true);
    }
    QWidget window;
};

TEST_F(UpdateCheckAvailabilityTest, WithoutAKeyTheCheckNeverStarts) {
    auto* checker = new TUpdateChecker(&window, TUpdatePublicKey{});
    TWindowJob job("update");
    checker->start(job, [](bool) { ADD_FAILURE() << "an update was offered"; });
    EXPECT_FALSE(job.hasHandler());
    EXPECT_FALSE(job.running());

    // With a key the same setting lets the check run (the whole path is tested against a server
    // on 127.0.0.1 elsewhere); here it is only set up, with the check switched off again.
    Options().SetCheckUpdates(false);
    auto* keyed = new TUpdateChecker(&window, test::TestPublisher().Key());
    keyed->start(job, [](bool) {});
    EXPECT_FALSE(job.hasHandler());
}

TEST_F(UpdateCheckAvailabilityTest, TheOptionIsShownOnlyInABuildWithAKey) {
    TOptionsForm form;
    form.show();
    auto* option = form.findChild<QCheckBox*>("cbCheckUpdates");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->isVisible(), !TUpdatePublicKey::BuiltIn().Empty());
}

} // namespace
} // namespace brontle
