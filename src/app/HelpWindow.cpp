/*
 * Shows the compiled help in a window built on a QHelpEngine that works on the user's own
 * collection. The constructor registers the help file again whenever its stamp changes, and it
 * builds the contents, index and search tabs, each of which leads to showPage. THelpBrowser then
 * loads the pages out of the engine. Full-text searches are kept in order against the indexing
 * runs by the flags indexed_, indexing_ and searching_ and by the strings pendingSearch_ and
 * runningSearch_, all driven by the engine's signals. OpenHelpWindow keeps one window in a static
 * QPointer, and InstallDialogHelp sends the F1 topics of the dialogs to that window.
 */
#include "app/HelpWindow.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/OpenOutside.h"
#include "dialogs/PlainText.h"
#include "platform/BRPaths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>

namespace brontle {

namespace {

// Key of the collection's custom value that holds the stamp of the help file registered last; the
// constructor compares it with the current stamp.
const QString kStampKey = QStringLiteral("BrontleHelpFile");

QUrl HelpPage(const QString& file) {
    return QUrl(QStringLiteral("qthelp://%1/doc/%2").arg(QLatin1String(kHelpNamespace), file));
}

// What identifies the installed help file: a new one is registered again and indexed afresh.
QString HelpFileStamp(const QString& helpFile) {
    // The stamp joins the absolute path, the modification time in milliseconds and the size with
    // '|'. A help file replaced at the same path still gets a new stamp when its time or size
    // differ.
    const QFileInfo info(helpFile);
    return info.absoluteFilePath() + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
           QString::number(info.size());
}

// Pages of the help come out of the help file; a link out of it goes to the desktop, web and mail
// addresses only.
class THelpBrowser : public QTextBrowser {
public:
    THelpBrowser(QHelpEngine* engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {
        // The browser does not follow links itself; the anchorClicked handler below decides where
        // each link goes.
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
            // A relative link such as "other.html" is resolved against the current qthelp page, so
            // it stays inside the help file.
            const QUrl url = source().resolved(link);
            if (url.scheme() == QLatin1String("qthelp"))
                setSource(url);
            else
                OpenOutside(url); // web and mail addresses only
        });
    }

    // Images and style sheets that a help page refers to are also read out of the help file
    // through the engine; any other scheme falls back to QTextBrowser's own loading.
    QVariant loadResource(int type, const QUrl& name) override {
        if (name.scheme() == QLatin1String("qthelp"))
            return engine_->fileData(name);
        return QTextBrowser::loadResource(type, name);
    }

private:
    QHelpEngine* engine_;
};

} // namespace

QString HelpFilePath() {
    return QString::fromStdString(GetApplicationFolder()) +
           QStringLiteral("Docs/BrontleReader.qch");
}

QString HelpCollectionPath() {
    return QString::fromStdString(GetDataFolder()) + QStringLiteral("help/BrontleReader.qhc");
}

QString MissingHelpText(const QString& helpFile) {
    return QStringLiteral("The help file \"%1\" cannot be found. Install Brontle Reader again to "
                          "get its help back.")
        .arg(QDir::toNativeSeparators(helpFile));
}

QString UnreadableHelpText(const QString& helpFile, const QString& reason) {
    return QStringLiteral("The help file \"%1\" cannot be opened: %2")
        .arg(QDir::toNativeSeparators(helpFile),
             reason.isEmpty() ? QStringLiteral("unknown error") : reason);
}

THelpWindow::THelpWindow(const QString& helpFile, const QString& collectionFile, QWidget* parent)
    : QWidget(parent, Qt::Window), helpFile_(helpFile), collectionFile_(collectionFile) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Brontle Reader Help"));
    resize(900, 620);

    // The collection lives in a "help/" folder of the data folder, which must exist before the
    // engine can create its collection file there.
    QDir().mkpath(QFileInfo(collectionFile).absolutePath());
    engine_ = new QHelpEngine(collectionFile, this);
    // Writable, so that the engine may create the collection, register documentation in it and
    // store the stamp.
    engine_->setReadOnly(false);
    bool changed = false;
    // When setupData fails, ready_ stays false; the window is still built so that the caller can
    // read engine()->error().
    if (engine_->setupData()) {
        const QString ns = QString::fromLatin1(kHelpNamespace);
        const QString stamp = HelpFileStamp(helpFile);
        // Registers again when the stamp differs, or when the namespace is gone from the
        // collection even though the stamp matches. The old registration is removed first so that
        // the new file does not meet its own namespace already present.
        if (engine_->customValue(kStampKey).toString() != stamp ||
            !engine_->registeredDocumentations().contains(ns)) {
            if (engine_->registeredDocumentations().contains(ns))
                engine_->unregisterDocumentation(ns);
            // The stamp is stored only after a successful registration, so a failed one is tried
            // again by the next window.
            ready_ = engine_->registerDocumentation(helpFile);
            if (ready_)
                engine_->setCustomValue(kStampKey, stamp);
            changed = true;
        } else {
            ready_ = true;
        }
    }

    browser_ = new THelpBrowser(engine_, this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    tabs_ = new QTabWidget(this);
    QHelpContentWidget* contents = engine_->contentWidget();
    contents->setObjectName(QStringLiteral("helpContents"));
    tabs_->addTab(contents, QStringLiteral("&Contents"));
    // The content widget belongs to the engine; a click on an entry shows its page in this
    // window's browser.
    connect(contents, &QHelpContentWidget::linkActivated, this, &THelpWindow::showPage);
    buildIndexTab(tabs_);
    buildSearchTab(tabs_);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    // The tabs start at 260 and the browser at 640 of the 900 wide window; the stretch factor
    // gives any extra width to the browser.
    splitter->setSizes({260, 640});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    QHelpSearchEngine* search = engine_->searchEngine();
    // The engine may index more than once (registering the help file sets it up again, which
    // schedules another run). A search that meets a run in progress reads a half-written index and
    // finds nothing, so it waits for the run to end and a search overtaken by one is run again.
    connect(search, &QHelpSearchEngine::indexingStarted, this, [this] { indexing_ = true; });
    // Example: a search for "feeds" made while indexing is running waits in pendingSearch_, and
    // this handler runs it once the run ends, unless another search is still busy, in which case
    // searchingFinished starts it.
    connect(search, &QHelpSearchEngine::indexingFinished, this, [this] {
        indexing_ = false;
        indexed_ = true;
        if (!pendingSearch_.isEmpty() && !searching_)
            runSearch(std::exchange(pendingSearch_, QString()));
    });
    // When an indexing run began during this search, or another search is waiting, these hits are
    // dropped. The waiting text wins, or else the text of this search is queued again; it runs now
    // if no indexing is going on, and otherwise when indexingFinished fires.
    connect(search, &QHelpSearchEngine::searchingFinished, this, [this](int hits) {
        searching_ = false;
        if (indexing_ || !pendingSearch_.isEmpty()) {
            if (pendingSearch_.isEmpty())
                pendingSearch_ = runningSearch_;
            if (!indexing_)
                runSearch(std::exchange(pendingSearch_, QString()));
            return;
        }
        // Only a search that no indexing run or newer request overtook updates lastSearchHits_ and
        // emits searchFinished.
        lastSearchHits_ = hits;
        emit searchFinished(hits);
    });
    // The index is made once per window: a changed help file is indexed afresh, otherwise the
    // engine adds only what it does not hold yet.
    if (ready_) {
        // A changed help file gets a full reindex; otherwise the engine only indexes what it does
        // not hold yet.
        if (changed)
            search->reindexDocumentation();
        else
            search->scheduleIndexDocumentation();
    }
}

THelpWindow::~THelpWindow() {
    // Stops an indexing run that is still going when the window is destroyed.
    if (engine_)
        engine_->searchEngine()->cancelIndexing();
}

void THelpWindow::buildIndexTab(QTabWidget* tabs) {
    auto* page = new QWidget(tabs);
    indexFilter_ = new QLineEdit(page);
    indexFilter_->setObjectName(QStringLiteral("helpIndexFilter"));
    indexFilter_->setPlaceholderText(QStringLiteral("Type a keyword"));
    QHelpIndexWidget* index = engine_->indexWidget();
    index->setObjectName(QStringLiteral("helpIndex"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(indexFilter_);
    layout->addWidget(index);
    // Typing narrows the index list, and Enter activates the current entry.
    connect(indexFilter_, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(indexFilter_, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& document, const QString&) { showPage(document.url); });
    // A keyword with several documents opens the first of them.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& documents, const QString&) {
                if (!documents.isEmpty())
                    showPage(documents.first().url);
            });
    tabs->addTab(page, QStringLiteral("&Index"));
}

void THelpWindow::buildSearchTab(QTabWidget* tabs) {
    QHelpSearchEngine* searchEngine = engine_->searchEngine();
    auto* page = new QWidget(tabs);
    QHelpSearchQueryWidget* query = searchEngine->queryWidget();
    query->setObjectName(QStringLiteral("helpSearchQuery"));
    QHelpSearchResultWidget* results = searchEngine->resultWidget();
    results->setObjectName(QStringLiteral("helpSearchResults"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(query);
    layout->addWidget(results, 1);
    // The query widget's search goes through search(), not straight to the engine, so that it
    // waits for indexing like any other request.
    connect(query, &QHelpSearchQueryWidget::search, this,
            [this, query] { search(query->searchInput()); });
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &THelpWindow::showPage);
    tabs->addTab(page, QStringLiteral("&Search"));
}

void THelpWindow::present() {
    show();
    // show() alone does not restore a minimized window, so it is brought back to normal size
    // first.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void THelpWindow::showPage(const QUrl& url) {
    browser_->setSource(url);
    present();
}

QUrl THelpWindow::currentPage() const {
    return browser_->source();
}

// Switches to the contents tab. The start page is loaded only when nothing is shown yet, so a page
// already open stays.
void THelpWindow::showContents() {
    tabs_->setCurrentIndex(0);
    if (currentPage().isEmpty())
        showPage(HelpPage(QStringLiteral("index.html")));
    else
        present();
}

// Looks up the topic as an index keyword first. If the index has no document for it, a page named
// after the topic is used, and if the help file lacks that page as well, the start page is shown.
// The index tab then shows the topic in its filter.
void THelpWindow::showTopic(const QString& topic) {
    QUrl page;
    const QList<QHelpLink> documents = engine_->documentsForKeyword(topic);
    if (!documents.isEmpty())
        page = documents.first().url;
    if (page.isEmpty()) {
        // A topic the index lacks may still have a page of its name.
        const QUrl named = HelpPage(QString::fromStdString(HelpTopicFileName(topic.toStdString())));
        // An empty result from fileData means the help file holds no such page.
        page = engine_->fileData(named).isEmpty() ? HelpPage(QStringLiteral("index.html")) : named;
    }
    tabs_->setCurrentIndex(1);
    indexFilter_->setText(topic);
    showPage(page);
}

void THelpWindow::search(const QString& text) {
    // The trimmed text is put into the query widget so the user sees what was searched, and the
    // window is shown even when the text is empty.
    const QString words = text.trimmed();
    tabs_->setCurrentIndex(2);
    engine_->searchEngine()->queryWidget()->setSearchInput(words);
    if (currentPage().isEmpty())
        showPage(HelpPage(QStringLiteral("index.html")));
    else
        present();
    if (words.isEmpty())
        return;
    // Runs at once only when one indexing run has finished and no indexing run or other search is
    // busy. Otherwise the text replaces any earlier waiting one, so only the latest request runs.
    if (indexed_ && !indexing_ && !searching_)
        runSearch(words);
    else
        pendingSearch_ = words; // run when the index or the search before it is done
}

void THelpWindow::runSearch(const QString& text) {
    searching_ = true;
    // Kept so that this search can be queued again if an indexing run overtakes it.
    runningSearch_ = text;
    engine_->searchEngine()->search(text);
}

THelpWindow* OpenHelpWindow(const std::function<void(const QString&)>& report) {
    // The QPointer becomes null once the window is deleted, whether on quit or below, so the next
    // call builds a new one.
    static QPointer<THelpWindow> window;
    const QString helpFile = HelpFilePath();
    if (!QFileInfo(helpFile).isFile()) {
        if (report)
            report(MissingHelpText(helpFile));
        return nullptr;
    }
    const QString collection = HelpCollectionPath();
    // An existing window is replaced when the help file or collection path has changed, or when
    // its registration did not work.
    if (window && (window->helpFile() != helpFile || window->collectionFile() != collection ||
                   !window->ready()))
        delete window.data();
    if (!window) {
        window = new THelpWindow(helpFile, collection);
        // The engine's error text is read before the window is deleted; UnreadableHelpText
        // substitutes "unknown error" when it is empty. The next call tries again with a new
        // window.
        if (!window->ready()) {
            // A damaged help file, or a data folder that takes no collection: say so once.
            const QString reason = window->engine()->error();
            delete window.data();
            if (report)
                report(UnreadableHelpText(helpFile, reason));
            return nullptr;
        }
        // A window of its own, without an owner: it goes when the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window,
                         [] { delete window.data(); });
    }
    return window;
}

void InstallDialogHelp() {
    SetHelpTopicOpener([](QWidget* from, std::string_view topic) {
        THelpWindow* help = OpenHelpWindow([from](const QString& text) {
            ShowPlainMessage(from, QMessageBox::Warning, QStringLiteral("Brontle Reader"), text);
        });
        if (help)
            help->showTopic(QString::fromUtf8(topic.data(), static_cast<qsizetype>(topic.size())));
    });
}

} // namespace brontle
