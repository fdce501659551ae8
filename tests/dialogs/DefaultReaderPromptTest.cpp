// The default-reader question and the window around it, over temporary XDG folders: what each
// answer stores and registers (and that the desktop's own xdg-mime then names our entry), when
// the start-up asks, and the Options command whose Apply reaches the refresh threads, the
// toolbars and the subscribe listener at once.
#include "DialogTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "dialogs/FormDefaultReader.h"
#include "dialogs/FormOptions.h"
#include "platform/BRFeedHandler.h"
#include "platform/BRPaths.h"
#include "retrieval/BRSubscribeListener.h"
#include "retrieval/BRUpdater.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>

namespace brontle::test {
namespace {

// A program path with a space in a folder name, so registration and the desktop entry have to cope
// with one.
constexpr const char* kProgram = "/opt/brontle reader/bin/brontle-reader";

// The desktop's own answer to "which program opens feed: links", asked of xdg-mime as a plain
// desktop would (no desktop environment of its own to ask instead).
std::optional<std::string> XdgMimeDefault() {
    // The first of these paths that exists is used; with none of them present the result is
    // nullopt, read by callers as xdg-mime missing.
    const char* candidates[] = {"/usr/bin/xdg-mime", "/bin/xdg-mime", "/usr/local/bin/xdg-mime"};
    for (const char* program : candidates) {
        if (!std::filesystem::exists(program))
            continue;
        // Every variable that could make xdg-mime hand the question to a desktop environment's own
        // tool is cleared, leaving it to answer from the XDG folders the fixture points at.
        CommandResult r = RunProgram(program, {"query", "default", kFeedSchemeMimeType},
                                     {{"XDG_CURRENT_DESKTOP", ""},
                                      {"XDG_SESSION_DESKTOP", ""},
                                      {"DESKTOP_SESSION", ""},
                                      {"KDE_FULL_SESSION", ""},
                                      {"GNOME_DESKTOP_SESSION_ID", ""},
                                      {"MATE_DESKTOP_SESSION_ID", ""},
                                      {"DBUS_SESSION_BUS_ADDRESS", ""},
                                      {"DISPLAY", ""}});
        std::string out = r.out;
        // Trailing newlines and blanks are stripped; an empty result means no default is
        // registered.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        // Returns after the first program found, whatever its exit status.
        return out;
    }
    return std::nullopt;
}

// True when corpora are required or CI is set to a non-empty value; there a missing xdg-mime fails
// the test instead of skipping it.
bool InCi() {
    const char* ci = std::getenv("CI");
    return CorporaRequired() || (ci && *ci);
}

// A macro so that FAIL and GTEST_SKIP return from the test body that uses it; the do-while makes
// it one statement, and answer is evaluated once.
#define NEED_XDG_MIME(answer)                                                                      \
    do {                                                                                           \
        if (!(answer)) {                                                                           \
            if (InCi())                                                                            \
                FAIL() << "xdg-mime (package xdg-utils) is missing";                               \
            GTEST_SKIP() << "xdg-mime (package xdg-utils) is missing: the desktop's view of the "  \
                            "registration is not checked";                                         \
        }                                                                                          \
    } while (false)

// The base fixture is built before these members, so folders_ already exists when the system-wide
// XDG data and config folders are pointed into the test's own root.
class DefaultReaderTest : public DialogStoreTest {
protected:
    ScopedEnv systemData{"XDG_DATA_DIRS", (folders_.root() / "system-data").string()};
    ScopedEnv systemConfig{"XDG_CONFIG_DIRS", (folders_.root() / "system-config").string()};
};

TEST_F(DefaultReaderTest, EachAnswerStoresTheBoxAndOnlyYesRegisters) {
    struct Case {
        const char* button;
        bool keepAsking;
        bool registers;
    };
    // Every pairing of button and box.
    for (const Case& c : {Case{"btnYes", true, true}, Case{"btnYes", false, true},
                          Case{"btnNo", true, false}, Case{"btnNo", false, false}}) {
        SCOPED_TRACE(std::string(c.button) + (c.keepAsking ? " asking" : " not asking"));
        // A desktop that has never heard of the program.
        std::filesystem::remove(folders_.root() / "xdg-config" / "mimeapps.list");
        std::filesystem::remove(folders_.root() / "xdg-data" / "applications" /
                                kFeedHandlerDesktopId);
        // The opposite of the coming answer is stored, so each case shows the dialog writing the
        // box; the box opens checked whatever is stored.
        Options().SetCheckDefault(!c.keepAsking);
        OnNextModal([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Default Feed Reader");
            auto* box = Control<QCheckBox>(dialog, "cbCheckDefault");
            EXPECT_TRUE(box->isChecked()) << "asks again unless told not to";
            box->setChecked(c.keepAsking);
            QTest::mouseClick(Control<QPushButton>(dialog, c.button), Qt::LeftButton);
        });
        // The return value is whether the program was registered.
        EXPECT_EQ(ShowDefaultReaderDialog(nullptr, kProgram), c.registers);
        EXPECT_EQ(Options().GetCheckDefault(), c.keepAsking);
        // Reading a fresh TBROptions from the file shows the answer was saved to disk and not only
        // held in memory.
        EXPECT_EQ(TBROptions(Options().FileName()).GetCheckDefault(), c.keepAsking);
        EXPECT_EQ(IsDefaultFeedHandler(kProgram), c.registers);

        const std::optional<std::string> desktop = XdgMimeDefault();
        // Checked only where xdg-mime exists; whether it is missing is decided once after the
        // loop, so every case still runs.
        if (desktop) {
            // An unregistered program leaves xdg-mime with an empty answer.
            EXPECT_EQ(*desktop, c.registers ? kFeedHandlerDesktopId : "");
        }
    }
    NEED_XDG_MIME(XdgMimeDefault());
}

TEST_F(DefaultReaderTest, EscapeAnswersNoAndKeepsTheBox) {
    Options().SetCheckDefault(true);
    // The form is built directly; Escape closes it as No.
    TDefaultReaderForm form(kProgram);
    form.show();
    Control<QCheckBox>(&form, "cbCheckDefault")->setChecked(false);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // The box's value is stored even when the question is escaped.
    EXPECT_FALSE(Options().GetCheckDefault());
    EXPECT_FALSE(IsDefaultFeedHandler(kProgram));
}

// A registration that cannot be written is reported and the question stays open.
TEST_F(DefaultReaderTest, AFailedRegistrationIsReportedNotHidden) {
    // A plain file where the applications folder should be makes the desktop entry impossible to
    // write.
    const auto apps = folders_.root() / "xdg-data" / "applications";
    std::filesystem::remove_all(apps);
    WriteFile(apps, "a file where the folder should be");
    TDefaultReaderForm form(kProgram);
    std::vector<std::string> errors;
    form.setErrorReporter([&](QWidget*, const std::string& m) { errors.push_back(m); });
    form.show();
    // answerYes called directly returns false when the registration fails.
    EXPECT_FALSE(form.answerYes());
    EXPECT_EQ(errors.size(), 1u);
    // The form stays open so the question can be answered again.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(IsDefaultFeedHandler(kProgram));
}

// The window's services with the scheduler off and a free port for the listener; the default
// question can be recorded instead of asked.
class TPromptServices : public TMainWindowServices {
public:
    // Counts every prompt, whether or not the real dialog is shown.
    int prompts = 0;
    bool askForReal = false;
    void showDefaultReaderPrompt() override {
        ++prompts;
        if (askForReal)
            TMainWindowServices::showDefaultReaderPrompt();
    }
    // Every question is answered No, messages are dropped and queued feeds ignored, so start-up
    // shows nothing and fetches nothing.
    bool askYesNo(const QString&, const QString&, QMessageBox::Icon) override { return false; }
    void showMessage(const QString&) override {}
    void queueFeeds(const std::vector<int>&) override {}

protected:
    // No scheduler, no background mode and a 100 ms idle wait for the refresh threads.
    TRefreshThreadsSettings refreshThreadsSettings() const override {
        TRefreshThreadsSettings settings;
        settings.withScheduler = false;
        settings.background = false;
        settings.idleWait = std::chrono::milliseconds(100);
        return settings;
    }
    int listenerPort() const override { return 0; }
};

class ReaderWindowTest : public DefaultReaderTest {
protected:
    void SetUp() override {
        DefaultReaderTest::SetUp();
        Options().SetHomeAddress(""); // no page to load
        Options().SetDisplayTutorial(false);
        Options().SetDefaultOpmlImported(true);
    }
    // The window is destroyed before the base fixture's teardown, while its folders and options
    // still exist.
    void TearDown() override {
        window.reset();
        DefaultReaderTest::TearDown();
    }
    // The window owns the services; services is a raw pointer that is valid only while window
    // lives, so resetting the window ends it.
    TPromptServices& Start() {
        auto owned = std::make_unique<TPromptServices>();
        services = owned.get();
        window = std::make_unique<TMainReaderForm>(std::move(owned));
        return *services;
    }
    // Runs `action` on the next modal dialog of that name once it is open.
    static void WhenOpen(const QString& name, std::function<void(QWidget*)> action) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, name, action] {
            QWidget* modal = QApplication::activeModalWidget();
            // No modal, or one of another name, just waits for the next tick.
            if (!modal || modal->objectName() != name)
                return;
            // The timer stops before action runs, so a dialog opened from inside action is not
            // matched by this timer again.
            poll->stop();
            poll->deleteLater();
            action(modal);
        });
        poll->start(20);
    }

    std::unique_ptr<TMainReaderForm> window;
    TPromptServices* services = nullptr;
};

TEST_F(ReaderWindowTest, StartUpAsksOnlyWhenToldToAndNotTheHandler) {
    struct Case {
        bool checkDefault;
        bool alreadyHandler;
        bool asks;
    };
    for (const Case& c :
         {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.checkDefault << c.alreadyHandler);
        std::filesystem::remove(folders_.root() / "xdg-config" / "mimeapps.list");
        // Registers the test's own binary, the program whose registration start-up checks.
        if (c.alreadyHandler)
            RegisterFeedHandler(GetProgramPath());
        Options().SetCheckDefault(c.checkDefault);
        TPromptServices& s = Start();
        // runDeferredStartup runs the start-up steps here, so the prompt count can be read right
        // after.
        window->runDeferredStartup();
        EXPECT_EQ(s.prompts, c.asks ? 1 : 0);
        // Each case gets a new window and services, so prompts counts that case alone.
        window.reset();
    }
}

TEST_F(ReaderWindowTest, YesAtStartUpMakesTheRunningProgramTheDesktopsHandler) {
    Options().SetCheckDefault(true);
    TPromptServices& s = Start();
    // Set after Start and before start-up, so the real dialog appears and OnNextModal can answer
    // it.
    s.askForReal = true;
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), "DefaultReaderForm");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnYes"), Qt::LeftButton);
    });
    window->runDeferredStartup();
    EXPECT_TRUE(window->startupDone());
    EXPECT_TRUE(IsDefaultFeedHandler(GetProgramPath()));
    // The box was left checked, so Yes keeps the question on for later start-ups.
    EXPECT_TRUE(Options().GetCheckDefault());
    const std::optional<std::string> desktop = XdgMimeDefault();
    NEED_XDG_MIME(desktop);
    EXPECT_EQ(*desktop, kFeedHandlerDesktopId);
}

// "&Options...": each Apply reaches the download limit, the toolbars and the listener while the
// dialog is still open, and what OK leaves stays after it closes.
TEST_F(ReaderWindowTest, OptionsApplyReachesTheRefreshThreadsBarsAndListener) {
    // Keeps the default-reader question from opening during start-up.
    Options().SetCheckDefault(false);
    Options().SetMaxConnection(10);
    // ShowButtons 1 is the setting that gives text beside icons, as the assertion below checks.
    Options().SetShowButtons(1);
    // The listener starts off, so the Apply has to start it.
    Options().SetUserLand(false);
    TPromptServices& s = Start();
    window->runDeferredStartup();
    ASSERT_NE(s.refreshThreads(), nullptr);
    ASSERT_EQ(s.refreshThreads()->Slurper().Limit(), 10);
    QToolBar* bar = window->bars().toolBar(kBarMainToolbar);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    struct Seen {
        int limit = 0;
        Qt::ToolButtonStyle style = Qt::ToolButtonFollowStyle;
        bool listening = false;
        int page = -1;
    } seen;
    // The values are read inside the dialog before Cancel, which shows that Apply acts while the
    // dialog is still open.
    WhenOpen("OptionsForm", [&](QWidget* dialog) {
        seen.page = Control<QTabWidget>(dialog, "pcOptions")->currentIndex();
        Control<QSpinBox>(dialog, "seMaxConnection")->setValue(3);
        Control<QRadioButton>(dialog, "rbText")->click();
        Control<QCheckBox>(dialog, "cbUserLand")->setChecked(true);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnApply"), Qt::LeftButton);
        seen.limit = s.refreshThreads()->Slurper().Limit();
        seen.style = bar->toolButtonStyle();
        seen.listening = s.listener() && s.listener()->Active();
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    // trigger opens the dialog modally and returns once the callback has closed it.
    window->commands().find("blbOptions")->trigger();
    // Opened from the window's command, the dialog starts on the application page.
    EXPECT_EQ(seen.page, opApplication);
    EXPECT_EQ(seen.limit, 3);
    EXPECT_EQ(seen.style, Qt::ToolButtonTextOnly);
    EXPECT_TRUE(seen.listening);
    // Cancel after Apply keeps what was applied.
    EXPECT_EQ(s.refreshThreads()->Slurper().Limit(), 3);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextOnly);
    ASSERT_NE(s.listener(), nullptr);
    EXPECT_TRUE(s.listener()->Active());

    // Clearing the listener box and OK stops the listener as the dialog closes.
    WhenOpen("OptionsForm", [&](QWidget* dialog) {
        Control<QCheckBox>(dialog, "cbUserLand")->setChecked(false);
        Control<QRadioButton>(dialog, "rbIcons")->click();
        // OK applies as well: the listener stops and the icon-only style takes effect.
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    window->commands().find("blbOptions")->trigger();
    // The listener object is kept; it is only no longer active.
    EXPECT_FALSE(s.listener()->Active());
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(Options().GetUserLand());
}

// A feed's "Default Settings..." opens the same Options, on "Feeds", with the same effects.
TEST_F(ReaderWindowTest, FeedPropertiesDefaultSettingsOpensTheWindowsOptions) {
    Options().SetCheckDefault(false);
    TPromptServices& s = Start();
    window->runDeferredStartup();
    ASSERT_NE(s.refreshThreads(), nullptr);
    // An address on port 1, where nothing is expected to answer.
    const int feedId = Add("http://127.0.0.1:1/f.xml", IdOfType(ntFeeds));
    // The tree is reloaded so the feed just added has a node.
    window->feedTree()->loadTree();
    TFeedNode* node = window->feedTree()->model()->nodeById(feedId);
    ASSERT_NE(node, nullptr);

    int page = -1;
    // The Options watcher is armed inside the properties callback before the button that opens
    // Options modally; that click returns once Options has closed.
    WhenOpen("FeedPropertiesForm", [&](QWidget* properties) {
        WhenOpen("OptionsForm", [&](QWidget* options) {
            page = Control<QTabWidget>(options, "pcOptions")->currentIndex();
            Control<QSpinBox>(options, "seMaxConnection")->setValue(2);
            QTest::mouseClick(Control<QPushButton>(options, "btnOk"), Qt::LeftButton);
        });
        // The page chosen here holds the comment controls clicked next; "use default" is the
        // option that enables the default-settings button.
        Control<QTabWidget>(properties, "pcFeedProperties")->setCurrentIndex(4);
        Control<QRadioButton>(properties, "rbCommentUseDefault")->click();
        Control<QPushButton>(properties, "btnCommentDefaultSettings")->click();
        // Cancelling the properties afterwards does not undo what the OK in Options applied.
        QTest::mouseClick(Control<QPushButton>(properties, "btnCancel"), Qt::LeftButton);
    });
    s.editProperties(*node);
    EXPECT_EQ(page, opFeeds);
    // The new limit is both stored in the options and passed to the running refresh threads.
    EXPECT_EQ(Options().GetMaxConnection(), 2);
    EXPECT_EQ(s.refreshThreads()->Slurper().Limit(), 2);
}

} // namespace
} // namespace brontle::test
