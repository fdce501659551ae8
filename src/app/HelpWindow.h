#pragma once
// The reader's help: the pages compiled into Docs/BrontleReader.qch of the application folder,
// shown in a window of their own with the contents, the index and Qt Help's full-text search.
//
// The application folder may be read-only, and the search index lives beside the collection file,
// so the window works on a collection of the user's own in the data folder ("help/") and registers
// the application folder's help file in it, again whenever that file has changed.
//
// One help window serves the whole program: F1 and the help box of the main window, and F1 of
// every dialog (InstallDialogHelp).
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHelpEngine;
class QLineEdit;
class QTabWidget;
class QTextBrowser;

namespace brontle {

// The namespace of our help file; its pages are qthelp://<namespace>/doc/<file>.
inline constexpr const char* kHelpNamespace = "org.brontle.reader";

// The compiled help in the application folder.
QString HelpFilePath();
// The user's collection the help window works on.
QString HelpCollectionPath();
// What the user is told when the help file is missing.
QString MissingHelpText(const QString& helpFile);
// ... and when it is there but cannot be opened.
QString UnreadableHelpText(const QString& helpFile, const QString& reason);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // Sets up the collection and registers the help file in it; ready() says whether that worked.
    THelpWindow(const QString& helpFile, const QString& collectionFile, QWidget* parent = nullptr);
    ~THelpWindow() override;

    bool ready() const { return ready_; }
    QString helpFile() const { return helpFile_; }
    QString collectionFile() const { return collectionFile_; }
    QHelpEngine* engine() const { return engine_; }

    // The start page with the contents beside it.
    void showContents();
    // The page of an index keyword ("folder, properties"); the start page when none has one.
    void showTopic(const QString& topic);
    // Runs a full-text search and shows its results; waits for the search index when it is
    // still being built.
    void search(const QString& text);
    void showPage(const QUrl& url);

    QUrl currentPage() const;
    // The number of hits of the last search that finished; -1 before the first.
    int lastSearchHits() const { return lastSearchHits_; }

signals:
    void searchFinished(int hits);

private:
    void buildIndexTab(QTabWidget* tabs);
    void buildSearchTab(QTabWidget* tabs);
    void runSearch(const QString& text);
    void present();

    QString helpFile_;
    QString collectionFile_;
    QHelpEngine* engine_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    bool ready_ = false;
    bool indexed_ = false;
    bool indexing_ = false;
    bool searching_ = false;
    QString pendingSearch_;
    QString runningSearch_;
    int lastSearchHits_ = -1;
};

// The program's help window, made on first use (and again when the application or data folder
// changed). A help file that is missing or cannot be opened is reported through `report` and
// gives null.
THelpWindow* OpenHelpWindow(const std::function<void(const QString&)>& report);

// Lets F1 of the dialogs open their topics in the help window; a missing help file is shown in a
// message box over the dialog.
void InstallDialogHelp();

} // namespace brontle
