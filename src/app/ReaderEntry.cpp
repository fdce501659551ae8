#include "app/ReaderEntry.h"

#include "BrontleVersion.h"

#include "app/AppearancePalette.h"
#include "app/CommandErrorBoundary.h"
#include "app/FeedTreePane.h"
#include "app/ItemListMeasure.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/ReadingPane.h"
#include "app/SingleInstance.h"
#include "common/BRDropReport.h"
#include "dialogs/PlainText.h"
#include "platform/BRPaths.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRDatabaseFile.h"
#include "store/BRDatabaseLock.h"
#include "store/BRStoredPasswords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace brontle {

namespace {

Q_LOGGING_CATEGORY(lcDropped, "brontle.dropped", QtWarningMsg)

constexpr long long kOptimiseAboveBytes = 5'000'000;
const QString kOptimiseQuestion = QStringLiteral(
    "Do you want to optimise your database? This may take a few minutes depending your database "
    "size.");

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

// A small window that says what a long file operation is doing.
WaitingWindow MakeWaitingWindow(std::shared_ptr<std::unique_ptr<QLabel>> holder) {
    return [holder](std::optional<std::string> caption) {
        if (caption) {
            auto label = std::make_unique<QLabel>(QString::fromStdString(*caption));
            label->setWindowTitle(QStringLiteral("Brontle Reader"));
            label->setMargin(24);
            label->show();
            *holder = std::move(label);
            QCoreApplication::processEvents();
        } else {
            holder->reset();
        }
    };
}

// `patience`: how long another process (the instance that asked for the restart, still closing)
// may keep the database before the optimisation gives up and says so.
void OptimiseNow(const std::string& path,
                 std::chrono::milliseconds patience = std::chrono::milliseconds(0)) {
    auto holder = std::make_shared<std::unique_ptr<QLabel>>();
    const auto giveUpAt = std::chrono::steady_clock::now() + patience;
    try {
        for (;;) {
            try {
                OptimiseDatabase(path, MakeWaitingWindow(holder));
                return;
            } catch (const EDatabaseInUse&) {
                if (std::chrono::steady_clock::now() >= giveUpAt)
                    throw;
                QThread::msleep(250);
            }
        }
    } catch (const std::exception& e) {
        holder->reset();
        ShowPlainMessage(nullptr, QMessageBox::Warning, QStringLiteral("Optimise Database"),
                         QString::fromStdString(e.what()));
    }
}

void OptimiseAtStart(bool restart) {
    TBROptions& options = Options();
    const std::string path = GetDatabasePath();
    std::error_code ec;
    if (restart) {
        // The instance that asked for this may still be closing the database: wait for it to let
        // go rather than for a fixed time.
        RecreateOptions();
        Options().SetOptimiseRequest(false);
        if (std::filesystem::exists(path, ec))
            OptimiseNow(path, std::chrono::seconds(15));
        return;
    }
    if (!options.GetPrompDatabaseOptimisation() || !std::filesystem::exists(path, ec))
        return;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return;
    if (!OptimisationDue(static_cast<long long>(size), DatabaseNow(),
                         options.GetTimeSinceLastDatabaseOptimisation(),
                         options.GetDatabaseOptimisationDays()))
        return;
    if (QMessageBox::question(nullptr, QStringLiteral("Optimise Database"), kOptimiseQuestion,
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        OptimiseNow(path);
}

// Passwords written to the key file while no keyring took them move into the desktop's keyring
// once one is open; whatever does not move stays usable where it is.
void MovePasswordsToKeyring() {
    try {
        MoveStoredPasswordsToKeyring();
    } catch (const std::exception&) {
    }
}

// Passwords stored under a key file that was since lost or replaced are kept, not wiped; the user
// hears once per start which ones must be typed again.
void WarnOfUnreadablePasswords() {
    try {
        const TUnreadablePasswords found = FindUnreadablePasswords();
        if (!found.empty())
            ShowPlainMessage(
                nullptr, QMessageBox::Warning, QStringLiteral("Brontle Reader"),
                QString::fromStdString(DescribeUnreadablePasswords(found, SharedConnection())));
    } catch (const std::exception&) {
        // Only a warning: the window opens whatever this finds.
    }
}

bool OpenDatabaseWithRepair() {
    auto holder = std::make_shared<std::unique_ptr<QLabel>>();
    OpenDatabaseOptions open;
    open.askRepair = [](const std::string& message, const std::string& caption,
                        const std::string& reason) {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                        QString::fromStdString(message), QMessageBox::Yes | QMessageBox::No);
        MakePlain(box);
        box.setDetailedText(QString::fromStdString(reason));
        return box.exec() == QMessageBox::Yes;
    };
    open.waitingWindow = MakeWaitingWindow(holder);
    try {
        OpenDatabase(open);
        return true;
    } catch (const std::exception& e) {
        holder->reset();
        ShowPlainMessage(nullptr, QMessageBox::Critical, Q(kDatabaseCorruptCaption),
                         QString::fromStdString(e.what()));
        return false;
    }
}

// Waits for the reading pane's page (at most a few seconds) and for one more paint, then saves a
// picture of the window and ends the program.
void TakeScreenshotWhenReady(TMainReaderForm& window, const QString& path) {
    auto shoot = [&window, path] {
        QTimer::singleShot(500, &window, [&window, path] {
            window.grab().save(path);
            QCoreApplication::quit();
        });
    };
    TReadingPane* pane = window.readingPane();
    if (!pane->hasBrowser() || pane->pageLoaded()) {
        shoot();
        return;
    }
    auto fired = std::make_shared<bool>(false);
    auto once = [fired, shoot] {
        if (!*fired) {
            *fired = true;
            shoot();
        }
    };
    QObject::connect(pane, &TReadingPane::pageFinished, &window, once);
    QTimer::singleShot(8000, &window, once);
}

// The program's icon from the icon theme folder beside the application folder
// (<prefix>/share/icons/hicolor when installed, <build>/share/icons/hicolor in the build tree),
// else from the desktop's icon theme.
QIcon ProgramIcon() {
    const QDir theme(QString::fromStdString(GetApplicationFolder()) +
                     QStringLiteral("../icons/hicolor"));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file =
            theme.filePath(QStringLiteral("%1x%1/apps/brontle-reader.png").arg(size));
        if (QFileInfo::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("brontle-reader")) : icon;
}

} // namespace

const char* const kReaderUsage =
    "usage: brontle-reader [SWITCH ARGUMENT | FILE]\n"
    "switches:\n"
    "  /s, /subscribe ADDRESS     offer to subscribe to a feed (feed: links too)\n"
    "  /s, /subscribe FILE        a feed file (path or file: address): show its items;\n"
    "                             an OPML file: offer to import it\n"
    "  /u, /urlsubscribe ADDRESS  subscribe to the feeds of a page (not available yet)\n"
    "  /w, /weblogthis TEXT       open the weblog editor with TEXT (Base64 of UTF-8)\n"
    "  /e, /emailthis ADDRESS     mail a page (not available yet)\n"
    "options:\n"
    "  --help                     print this text and end\n"
    "  --version                  print the version and end\n"
    "  --quit-after-start         end as soon as the window has started\n"
    "  --screenshot FILE          save a picture of the started window to FILE and end\n"
    "  --measure-list             time the item list and the reading pane and end\n";

TEntryOptions ParseEntryArguments(int argc, char** argv) {
    TEntryOptions result;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            result.showHelp = true;
        } else if (arg == "--version") {
            result.showVersion = true;
        } else if (arg == "--quit-after-start") {
            result.quitAfterStart = true;
        } else if (arg == "--measure-list") {
            result.measureList = true;
            result.quitAfterStart = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            result.screenshotPath = QString::fromLocal8Bit(argv[++i]);
            result.quitAfterStart = true;
        } else {
            result.arguments.push_back(arg);
        }
    }
    return result;
}

bool OptimisationDue(long long fileSize, double now, double lastOptimisation, int intervalDays) {
    return fileSize > kOptimiseAboveBytes && now > lastOptimisation + intervalDays;
}

int RunReader(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const TEntryOptions entry = ParseEntryArguments(argc, argv);
    if (entry.showHelp || entry.showVersion) {
        std::fputs(entry.showHelp ? kReaderUsage : "brontle-reader " BRONTLE_VERSION_TEXT "\n",
                   stdout);
        return 0;
    }
    const THandOff handOff = ClassifyCommandLine(entry.arguments);

    TSingleInstance instance;
    const bool optimiseRestart = Options().GetOptimiseRequest();
    if (!instance.tryLock()) {
        if (!optimiseRestart) {
            // Another reader runs: give it our command and end without a window.
            QCoreApplication core(argc, argv);
            return TSingleInstance::sendToFirst(instance.socketPath(), handOff) ? 0 : 1;
        }
        if (!instance.lockWithRetries(50, 100))
            return 0;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TReaderApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brontle Reader"));
    QApplication::setDesktopFileName(QStringLiteral("brontle-reader"));
    QApplication::setWindowIcon(ProgramIcon());
    // The desktop's light or dark preference, followed while the program runs.
    auto* colorScheme = new TColorSchemePortal(&app);
    SetAppearanceChoice(StoredAppearanceChoice());
    SetDesktopColorScheme(colorScheme->scheme());
    QObject::connect(colorScheme, &TColorSchemePortal::schemeChanged, &app, &SetDesktopColorScheme);
    // Start-up questions run their own event loops long before the window exists: hand-offs
    // that arrive meanwhile wait for the window's start-up to finish.
    instance.holdHandOffs();
    instance.listen();

    // What a refresh leaves out (a broken item, a feed that could not start) goes to the
    // program's log; Qt's logging may be called from the refresh threads.
    SetDropSink([](std::string_view what, std::string_view why) {
        qCWarning(lcDropped, "dropped %.*s: %.*s", static_cast<int>(what.size()), what.data(),
                  static_cast<int>(why.size()), why.data());
    });

    OptimiseAtStart(optimiseRestart);
    if (!OpenDatabaseWithRepair())
        return 1;
    MovePasswordsToKeyring();
    WarnOfUnreadablePasswords();

    auto services = std::make_unique<TMainWindowServices>();
    // New Feed fetches an address before adding it (window tests add unchecked).
    services->setNewFeedAddressCheck(NetworkFeedAddressCheck());
    auto window = std::make_unique<TMainReaderForm>(std::move(services), &instance);
    window->setStartupCommand(handOff);
    // The window may hide in the notification area, and dialogs open and close while it is
    // hidden: the program ends when the window closes for good, not when no window is visible.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(window.get(), &TMainReaderForm::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window->show();

    if (entry.quitAfterStart) {
        const qint64 shownMs = clock.elapsed();
        QObject::connect(window.get(), &TMainReaderForm::deferredStartupFinished, &app,
                         [&app, &window, &clock, shownMs, path = entry.screenshotPath,
                          measure = entry.measureList] {
                             const qint64 startedMs = clock.elapsed();
                             QElapsedTimer counts;
                             counts.start();
                             window->feedTree()->updateCounts({}, -1);
                             std::fprintf(stderr,
                                          "brontle-reader: window shown %lld ms, start-up done "
                                          "%lld ms, counts of %zu nodes %.1f ms\n",
                                          shownMs, startedMs,
                                          window->feedTree()->model()->preorder().size(),
                                          counts.nsecsElapsed() / 1e6);
                             if (measure) {
                                 MeasureItemList(*window, [&app] {
                                     QTimer::singleShot(0, &app, &QCoreApplication::quit);
                                 });
                             } else if (!path.isEmpty()) {
                                 TakeScreenshotWhenReady(*window, path);
                             } else {
                                 QTimer::singleShot(0, &app, &QCoreApplication::quit);
                             }
                         });
        QTimer::singleShot(0, window.get(), &TMainReaderForm::runDeferredStartup);
    }
    const int rc = app.exec();
    window.reset();
    ShutdownDatabase();
    return rc;
}

} // namespace brontle
