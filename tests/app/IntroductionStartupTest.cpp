// The introduction tour in the window: once at start-up while DisplayTutorial asks for it (then
// the setting is cleared), and whenever Help > Introduction is chosen.
#include "AppTestSupport.h"
#include "app/MainReaderForm.h"
#include "app/ReaderCommands.h"
#include "dialogs/FormIntroduction.h"
#include "settings/BROptions.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;

class IntroductionStartupTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TRecordingServices>();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        return window;
    }
    // Closes each tour that comes up, counting them; anything else modal is left alone.
    void closeToursAsTheyOpen() {
        auto* timer = new QTimer(&watcher_);
        QObject::connect(timer, &QTimer::timeout, &watcher_, [this] {
            if (auto* tour = qobject_cast<TIntroductionForm*>(QApplication::activeModalWidget())) {
                ++toursSeen_;
                tour->findChild<QPushButton*>("btnClose")->click();
            }
        });
        timer->start(20);
    }

    TReaderFixture db;
    QObject watcher_;
    int toursSeen_ = 0;
};

TEST_F(IntroductionStartupTest, StartUpShowsTheTourOnceAndClearsTheSetting) {
    Options().SetDisplayTutorial(true);
    closeToursAsTheyOpen();
    {
        auto window = makeWindow();
        window->runDeferredStartup();
        EXPECT_EQ(toursSeen_, 1);
        EXPECT_FALSE(Options().GetDisplayTutorial());
    }
    RecreateOptions(); // the next start reads brontle.ini afresh
    EXPECT_FALSE(Options().GetDisplayTutorial());
    auto second = makeWindow();
    second->runDeferredStartup();
    EXPECT_EQ(toursSeen_, 1);

    // Help > Introduction shows it whatever the setting says.
    second->commands()["blbIntroduction"]->trigger();
    EXPECT_EQ(toursSeen_, 2);
}

} // namespace
} // namespace brontle
