/*
 * Hosts the reading pane's browser and routes what the program asks to show into it. The embedded
 * browser is made lazily by browser(), is stacked over a blank label, and is rebuilt when its page
 * process dies. Item pages come from the display job: TItemDisplay emits pageReady with a page
 * file, showPageFile turns it into a page-scheme address, and navigate loads it. When a load
 * finishes, web pages get feed discovery for the Subscribe button. Program pages get the styles
 * menu and can send commands through their title, which handleTitle carries out. attachWindow must
 * run before the bar commands, status texts and jobs are wired in.
 */
#include "app/ReadingPane.h"

#include "app/BrowserAddressHistory.h"
#include "app/BrowserPage.h"
#include "app/ItemListPane.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/PageScheme.h"
#include "app/PaneAppearance.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPaneCommands.h"
#include "app/WindowJobs.h"
#include "common/BRFeedDiscovery.h"
#include "dialogs/OpenOutside.h"
#include "dialogs/PlainText.h"
#include "platform/BRPaths.h"
#include "render/BRStyles.h"
#include "retrieval/BRFeedParser.h"
#include "settings/BROptions.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <malloc.h>

namespace brontle {

namespace {

// Converts using the string's explicit length as UTF-8, so the text need not end at a terminating
// zero.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// The connection is queued, so showPageFile always runs later in the pane's event loop and never
// inside the emitter's own call.
TReadingPane::TReadingPane(QWidget* parent) : QWidget(parent), display_(this) {
    setObjectName("pnlBrowser");
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    auto* blank = new QLabel(this);
    blank->setAutoFillBackground(true);
    blank->setBackgroundRole(QPalette::Base);
    stack_->addWidget(blank);
    // The default sends addresses to the desktop; setOutsideOpener can replace it.
    openOutside_ = [](const QUrl& url) { OpenOutside(url); };
    connect(&display_, &TItemDisplay::pageReady, this, &TReadingPane::showPageFile,
            Qt::QueuedConnection);
}

// Clearing the pointers first makes every handler that checks window_, view_ or page_ do nothing
// while the browsers are torn down. qDeleteAll also takes a browser that recreateBrowser handed to
// deleteLater and that still waits as a child.
TReadingPane::~TReadingPane() {
    // The engine answers a page's pending callbacks (feed discovery) while its browser goes, and
    // by then the window around the pane is half gone: the browsers go first, with the pane
    // whole and no longer attached to the window.
    window_ = nullptr;
    view_ = nullptr;
    page_ = nullptr;
    qDeleteAll(findChildren<QWebEngineView*>(Qt::FindDirectChildrenOnly));
}

void TReadingPane::attachWindow(TMainReaderForm* window) {
    window_ = window;
    display_.setJobs(&window->jobs());
    connectCommands();
}

void TReadingPane::connectCommands() {
    TReaderCommands& c = window_->commands();
    // Wires each command's triggered signal to a handler, with the pane as context, so every
    // connection ends when the pane is destroyed.
    auto on = [this, &c](const char* id, auto handler) {
        connect(c[QString::fromLatin1(id)], &QAction::triggered, this, handler);
    };
    // Back, Forward, Stop and Refresh do nothing until a browser exists. They never create one.
    on("blbBack", [this] {
        if (view_)
            view_->back();
    });
    on("blbForward", [this] {
        if (view_)
            view_->forward();
    });
    on("blbStop", [this] {
        if (view_)
            view_->stop();
    });
    on("blbBrowserRefresh", [this] {
        if (view_)
            view_->reload();
    });
    on("blbPageSetup", [this] { pageSetup(); });
    on("blbPrintPreview", [this] { printPreview(); });
    on("blbPrint", [this] { print(); });
    on("blbSubscribe", [this, &c] { subscribeClicked(c["blbSubscribe"]->statusTip()); });
}

// --- The browser ---------------------------------------------------------------------------------

QWebEngineView* TReadingPane::browser() {
    // The first caller pays for the engine; later calls return the same view until recreateBrowser
    // replaces it.
    if (!view_)
        createBrowser();
    return view_;
}

void TReadingPane::createBrowser() {
    view_ = new QWebEngineView(this);
    view_->setObjectName("wbBrowser");
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    InstallPageScheme(profile);
    // Each browser gets a new page, so every hook below is set again on every recreation.
    page_ = new TBrowserPage(profile, view_);
    // Whatever a page holds, it does not read local files: not the program's pages (their own
    // scheme has no file access anyway) and not a local page the user opened.
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // These hooks read the options and the flag each time they are asked, so a changed setting
    // takes effect without a new browser.
    page_->newBrowserWindow = [] { return Options().GetNewBrowserWindow(); };
    page_->userNavigation = [this] { return userNavigation_; };
    page_->blockPopups = [] { return Options().GetBlockPopup(); };
    new TPaneAppearance(page_); // the page's child: the program's pages in the window's scheme
    view_->setPage(page_);
    // The browser goes on top of the blank label in the stack; the label stays as the first
    // widget.
    stack_->addWidget(view_);
    stack_->setCurrentWidget(view_);
    // generation_ counts the browsers made, so callers can tell that the view was replaced. The
    // dead-process flag belongs only to the browser that crashed.
    processDied_ = false;
    ++generation_;

    connect(page_, &TBrowserPage::openOutside, this, &TReadingPane::openOutside);
    connect(view_, &QWebEngineView::loadStarted, this, [this] {
        // A new load makes pageLoaded() false until loadFinished sets it again.
        loaded_ = false;
        if (window_)
            window_->progressBar()->setVisible(true);
    });
    connect(view_, &QWebEngineView::loadProgress, this, [this](int progress) {
        // A progress of 0 leaves the bar alone. The maximum is set to 100 each time because the
        // value is a percentage.
        if (window_ && progress > 0) {
            window_->progressBar()->setMaximum(100);
            window_->progressBar()->setValue(progress);
        }
    });
    connect(view_, &QWebEngineView::loadFinished, this, &TReadingPane::onLoadFinished);
    connect(view_, &QWebEngineView::titleChanged, this, &TReadingPane::handleTitle);
    connect(page_, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        if (window_)
            window_->setBrowserStatusText(url);
    });
    connect(view_, &QWebEngineView::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A normal exit of the page process needs nothing. A crash or kill marks the
                // browser as dead and schedules a rebuild.
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                processDied_ = true;
                // Show the last page again in a fresh browser, once.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        recreateBrowser();
                        // Only a program page is shown again. After a web page the new browser
                        // stays empty.
                        if (!lastPageFile_.isEmpty())
                            navigate(PageAddressOfFile(lastPageFile_));
                    },
                    Qt::QueuedConnection);
            });
}

// The old view is removed from the stack and deleted later. The pointers are cleared first so that
// createBrowser builds from nothing.
void TReadingPane::recreateBrowser() {
    if (view_) {
        stack_->removeWidget(view_);
        view_->deleteLater();
        view_ = nullptr;
        page_ = nullptr;
    }
    createBrowser();
    // Setting the job event tells whoever waits on the window's jobs that the browser was
    // replaced.
    if (window_)
        window_->jobs().webBrowserRecreated.Set();
}

void TReadingPane::openOutside(const QUrl& url) {
    // An address leaves the program only if MayOpenOutside allows it and an opener is set.
    if (MayOpenOutside(url) && openOutside_)
        openOutside_(url);
}

// --- Navigation ----------------------------------------------------------------------------------

void TReadingPane::navigate(const QUrl& url) {
    // An invalid or empty address changes nothing, not even lastRequestedUrl.
    if (!url.isValid() || url.isEmpty())
        return;
    // A mailto address still passes the MayOpenOutside check in openOutside.
    if (url.scheme() == QLatin1String("mailto")) {
        openOutside(url);
        return;
    }
    // A javascript: address would run in the page shown, a file: page would read the disk: the
    // pane shows web pages and the program's own pages only, whoever asks.
    if (!MayShowInPane(url))
        return;
    // Anything but the page the display job wrote last replaces the items shown.
    if (lastPageFile_.isEmpty() || url != PageAddressOfFile(lastPageFile_))
        display_.forgetShownItems();
    // The address is recorded before any load starts, so lastRequestedUrl() can differ from what
    // the view shows.
    lastUrl_ = url;
    // The browser takes the new address at once but reports the load's start later: until then
    // the page of the last navigation must not count as loaded.
    loaded_ = false;
    // The first navigation creates the browser.
    browser()->setUrl(url);
    // navigated fires when the address is handed to the view, not when the page has loaded.
    emit navigated(url);
}

void TReadingPane::goHome() {
    // The flag is set before navigate so the page hooks see it at once. It goes false only when a
    // web page finishes loading.
    userNavigation_ = true;
    // fromUserInput turns a bare host such as example.org into an http address.
    navigate(QUrl::fromUserInput(Q(Options().GetHomeAddress())));
}

void TReadingPane::goToAddress(const QString& text) {
    // Blank or whitespace-only input is ignored and is not added to the address history.
    const QString address = text.trimmed();
    if (address.isEmpty())
        return;
    if (window_)
        RememberTypedAddress(window_->bars().addressBox(), address);
    userNavigation_ = true;
    navigate(QUrl::fromUserInput(address));
}

void TReadingPane::showWebSearch(const QUrl& resultsAddress) {
    userNavigation_ = true;
    navigate(resultsAddress);
}

void TReadingPane::showBlank() {
    // An empty list shows nothing when no browser exists yet, so no engine is started just to show
    // a blank page.
    if (view_)
        navigate(QUrl(QStringLiteral("about:blank")));
}

void TReadingPane::showPageFile(const QString& pageFile) {
    // An empty file name means the display wrote nothing, so the pane shows a blank page and
    // forgets the last file.
    if (pageFile.isEmpty()) {
        lastPageFile_.clear();
        navigate(QUrl(QStringLiteral("about:blank")));
        return;
    }
    lastPageFile_ = pageFile;
    // Marks kept for the previous page would be stale: the freshly written file already holds
    // them.
    readMarks_.clear();
    // If the queued rebuild after a crash has already run, createBrowser has cleared the flag, so
    // the browser is not rebuilt twice.
    if (processDied_)
        recreateBrowser();
    navigate(PageAddressOfFile(pageFile));
}

bool TReadingPane::lastPageShown() const {
    // All four conditions are needed. A browser that is still loading, or that shows another
    // address, does not count as having shown the file.
    return view_ && loaded_ && !lastPageFile_.isEmpty() &&
           view_->url() == PageAddressOfFile(lastPageFile_);
}

void TReadingPane::onLoadFinished(bool) {
    // The load counts as finished whether or not it succeeded, because the ok flag is ignored.
    loaded_ = true;
    applyReadMarks();
    // The Subscribe button is cleared on every load. Only a web page refills it through discovery.
    resetSubscribe();
    const QUrl url = view_ ? view_->url() : QUrl();
    if (window_)
        window_->progressBar()->setVisible(false);
    // The "http" prefix covers both http and https addresses.
    if (url.scheme().startsWith(QLatin1String("http"))) {
        if (window_) {
            window_->bars().addressBox()->setEditText(url.toString());
            if (stylesMenu_)
                stylesMenu_->menuAction()->setEnabled(false);
        }
        // Discovery reads the page's markup and text, which the engine hands over later.
        QPointer<TReadingPane> self(this);
        // The callbacks come back later. The QPointer guards let them do nothing if the pane or
        // the page is gone by then.
        QPointer<QWebEnginePage> page(view_->page());
        // Markup and then text are fetched one after the other, because discovery needs both.
        view_->page()->toHtml([self, page, url](const QString& markup) {
            if (!self || !page)
                return;
            page->toPlainText([self, url, markup](const QString& text) {
                if (self)
                    self->applyDiscovery(url.toString(), markup, text);
            });
        });
        // Links of a web page stay in the pane only until the page the user asked for has loaded.
        userNavigation_ = false;
    } else {
        // Program pages and about:blank land here. Styles are offered only when the menu has
        // entries, and the address box is emptied.
        if (window_) {
            if (stylesMenu_ && !stylesMenu_->actions().isEmpty())
                stylesMenu_->menuAction()->setEnabled(true);
            window_->bars().addressBox()->setEditText(QString());
        }
        // malloc_trim from glibc hands freed heap memory back to the system after a non-web page
        // has loaded.
        malloc_trim(0);
    }
    // pageFinished is emitted for every finished load, whether web or not.
    emit pageFinished();
}

// --- Subscribe
// --------------------------------------------------------------------------------------

void TReadingPane::resetSubscribe() {
    if (!window_)
        return;
    QAction* subscribe = window_->commands().find("blbSubscribe");
    // Reset leaves the button disabled with a "Nothing to subscribe." tip until discovery finds
    // something.
    subscribe->setEnabled(false);
    subscribe->setStatusTip(QStringLiteral("Nothing to subscribe."));
    subscribe->setToolTip(QStringLiteral("Nothing to subscribe."));
    // The drop-down's entries from the previous page are removed. Without this, entries from
    // earlier pages would pile up.
    if (QMenu* menu = window_->bars().menu("pmSubscribe")) {
        for (QAction* a : menu->actions())
            a->deleteLater();
        menu->clear();
    }
}

void TReadingPane::applyDiscovery(const QString& pageAddress, const QString& markup,
                                  const QString& text) {
    if (!window_)
        return;
    const std::string address = pageAddress.toStdString();
    // The callback tells DiscoverFeeds whether a fetched body parses as a feed.
    std::vector<std::string> found =
        DiscoverFeeds(address, markup.toStdString(), text.toStdString(),
                      [](const std::string& body) { return ParseFeedBody(body, body) != nullptr; });
    InsertPageAddress(found, address);
    const TSubscribeMenu menu = BuildSubscribeMenu(found);
    // Resetting first empties the drop-down before the new entries are added.
    resetSubscribe();
    QAction* subscribe = window_->commands().find("blbSubscribe");
    subscribe->setEnabled(menu.enabled);
    // The hints name what a web page says about its feeds.
    subscribe->setStatusTip(Q(menu.hint));
    subscribe->setToolTip(PlainToolTip(Q(menu.hint)));
    QMenu* dropDown = window_->bars().menu("pmSubscribe");
    if (!dropDown)
        return;
    for (const TSubscribeMenuEntry& entry : menu.entries) {
        QAction* item = dropDown->addAction(Q(entry.caption));
        item->setObjectName(Q(entry.name));
        item->setStatusTip(Q(entry.hint));
        item->setToolTip(PlainToolTip(Q(entry.hint)));
        // Each entry keeps its own hint, and subscribeClicked reads the feed address from that
        // hint.
        connect(item, &QAction::triggered, this,
                [this, hint = Q(entry.hint)] { subscribeClicked(hint); });
    }
}

void TReadingPane::subscribeClicked(const QString& hint) {
    // A hint with no feed address adds no subscription.
    const std::string address = FeedAddressFromHint(hint.toStdString());
    if (window_ && !address.empty())
        window_->services().addSubscription(Q(address));
}

// --- The page command channel ------------------------------------------------------------------

void TReadingPane::handleTitle(const QString& title) {
    // Only the program's own pages may talk to it: a web page must not get to try keys.
    if (!view_ || !IsItemPageUrl(view_->url()) || !window_)
        return;
    std::optional<TPageCommand> command;
    try {
        // The key comes from the current display, so a title from a page written for an earlier
        // display gives no command.
        command = ParsePageCommand(title.toStdString(), display_.securityKey());
    } catch (const EPageCommandError& e) {
        // A right key with a bad Id is reported to the user, and no item is touched.
        window_->services().showMessage(QString::fromStdString(e.what()));
        return;
    }
    // An ordinary title, or one with a wrong key, is ignored without any message.
    if (!command)
        return;
    TItemListPane* list = window_->itemListPane();
    if (!list)
        return;
    switch (command->type) {
    case TPageCommandType::MarkAsRead:
        list->markFromPage(command->itemId, true);
        break;
    case TPageCommandType::MarkAsUnread:
        list->markFromPage(command->itemId, false);
        break;
    case TPageCommandType::Delete:
        list->deleteFromPage(command->itemId);
        break;
    // An unknown type does nothing, and pageCommandHandled is not emitted.
    case TPageCommandType::Unknown:
        return;
    }
    // Emitted only after a mark or a delete has been passed to the item list.
    emit pageCommandHandled();
}

// --- Styles --------------------------------------------------------------------------------------

void TReadingPane::fillStylesMenu(QMenu* styles) {
    if (!styles)
        return;
    // The menu is remembered so that page loads can enable it and selectStyle can move the check
    // mark.
    stylesMenu_ = styles;
    // Refilling starts from an empty menu, so calling this again does not duplicate entries. The
    // exclusive group allows only one checked style.
    styles->clear();
    auto* group = new QActionGroup(styles);
    group->setExclusive(true);
    const std::string current = Options().GetCurrentStyle();
    const std::vector<TBRStyleFile> files = FindStyles(GetStylesFolder());
    for (std::size_t i = 0; i < files.size(); ++i) {
        QAction* button = styles->addAction(Q(files[i].name));
        // Object names follow the order of the found files: the first is blbStyleDropDownItem0.
        button->setObjectName(QStringLiteral("blbStyleDropDownItem") + QString::number(i));
        button->setToolTip(PlainToolTip(Q(files[i].path)));
        button->setStatusTip(Q(files[i].path));
        button->setCheckable(true);
        // Only the style whose name equals the saved current style is checked.
        button->setChecked(files[i].name == current);
        group->addAction(button);
        connect(button, &QAction::triggered, this,
                [this, caption = Q(files[i].name)] { selectStyle(caption); });
    }
    // The style is kept unpacked between runs; only a missing or changed one is unpacked again.
    try {
        display_.pages().Styles().Ensure(current);
    } catch (const std::exception&) {
        // Without a style every page says which template is missing.
    }
}

void TReadingPane::selectStyle(const QString& caption) {
    const std::string style = caption.toStdString();
    // An empty name, or the style already in use, changes nothing.
    if (style.empty() || style == Options().GetCurrentStyle())
        return;
    Options().SetCurrentStyle(style);
    try {
        // When applying fails, the message is shown and the menu checks are left as they were.
        display_.pages().ApplyStyle(style);
    } catch (const std::exception& e) {
        if (window_)
            window_->services().showMessage(QString::fromStdString(e.what()));
        return;
    }
    if (stylesMenu_)
        for (QAction* button : stylesMenu_->actions())
            button->setChecked(button->text() == caption);
    if (window_)
        if (TItemListPane* list = window_->itemListPane(); list && list->itemCount() > 0) {
            list->rebuild(TDisplayReason::SameRows);
            // The shown items again, in the new style.
            list->refreshDisplay();
        }
}

// --- Printing
// ----------------------------------------------------------------------------------------

QPrinter& TReadingPane::printer() {
    // One high-resolution printer is made on first use. Page Setup, Print and Preview all share
    // it, so the settings carry over between them.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TReadingPane::pageSetup() {
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

void TReadingPane::print() {
    if (!view_)
        return;
    QPrintDialog dialog(&printer(), this);
    // Printing starts only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        view_->print(&printer());
}

void TReadingPane::printPreview() {
    if (!view_)
        return;
    QPrintPreviewDialog preview(&printer(), this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        // The engine prints asynchronously; the preview needs the pages before it returns.
        QEventLoop wait;
        // The connection's context is the event loop, so it ends when wait is destroyed after each
        // page request.
        connect(view_, &QWebEngineView::printFinished, &wait, &QEventLoop::quit);
        view_->print(target);
        wait.exec();
    });
    preview.exec();
}

} // namespace brontle
