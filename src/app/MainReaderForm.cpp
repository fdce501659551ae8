#include "app/MainReaderForm.h"

#include "app/AppearancePalette.h"
#include "app/BRImages.h"
#include "app/CommandErrorBoundary.h"
#include "app/ConnectionPanel.h"
#include "app/CustomiseWindow.h"
#include "app/EditCommands.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/HelpWindow.h"
#include "app/ItemListPane.h"
#include "app/KeyBindings.h"
#include "app/LastSelection.h"
#include "app/LocalFile.h"
#include "app/MainWindowServices.h"
#include "app/OfflineState.h"
#include "app/ProjectHome.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPane.h"
#include "app/SingleInstance.h"
#include "app/StartPageCommands.h"
#include "app/StoreWatch.h"
#include "app/TrayIcon.h"
#include "app/WebSearch.h"
#include "app/WindowLayout.h"
#include "common/BRBase64.h"
#include "dialogs/FormRules.h"
#include "dialogs/PlainText.h"
#include "platform/BRFeedHandler.h"
#include "platform/BRPaths.h"
#include "settings/BROptions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <malloc.h>

#include <functional>

// Off unless asked for (QT_LOGGING_RULES="brontle.handoff.debug=true"). Only the code and the
// argument's length are written: a feed address may carry a user name and password.
Q_LOGGING_CATEGORY(lcHandOff, "brontle.handoff", QtWarningMsg)

namespace brontle {

namespace {

// Enter in an editable box of the bars runs its command once. The box keeps the keyboard focus
// itself (its line edit only shows the text) and hands keys to the line edit by a direct call,
// past any filter there: the key is taken at the box, and at the line edit for a line edit that
// has the focus itself.
class TEnterFilter : public QObject {
public:
    TEnterFilter(QObject* parent, std::function<void()> run)
        : QObject(parent), run_(std::move(run)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                run_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> run_;
};

void RunOnEnter(QComboBox* box, std::function<void()> run) {
    auto* filter = new TEnterFilter(box, std::move(run));
    box->installEventFilter(filter);
    box->lineEdit()->installEventFilter(filter);
}

QString DataFile(const char* name) {
    return QString::fromStdString(GetDataFolder()) + QString::fromLatin1(name);
}

// The caption strip at the top of a pane; it takes its colours from the desktop's palette.
QLabel* PanelHeader(const QString& text, QWidget* parent) {
    auto* header = new QLabel(text, parent);
    header->setObjectName("PanelHeader");
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    header->setForegroundRole(QPalette::ButtonText);
    header->setFrameShape(QFrame::StyledPanel);
    header->setContentsMargins(4, 2, 4, 2);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    return header;
}

QWidget* Panel(const QString& objectName, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(objectName);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

} // namespace

QString TMainReaderForm::layoutFile() {
    return DataFile("layout.ini");
}
QString TMainReaderForm::toolbarFile() {
    return DataFile("toolbar.ini");
}
QString TMainReaderForm::keyboardFile() {
    return DataFile("keyboard.ini");
}
QString TMainReaderForm::selectionFile() {
    return DataFile("selection.ini");
}

TMainReaderForm::TMainReaderForm(std::unique_ptr<TMainWindowServices> services,
                                 TSingleInstance* instance, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), instance_(instance) {
    setObjectName("MainReaderForm");
    setWindowTitle(QStringLiteral("Brontle Reader"));
    setWindowIcon(FeedSymbol());
    services_->attach(this);
    TBROptions& options = Options();

    // Creation, in order: commands and bars, panes (the tree loads from the database), saved
    // layout, placement, shortcuts.
    commands_ = new TReaderCommands(this);
    buildPanes();
    bars_ = std::make_unique<TReaderBars>(this, browserDock_, *commands_);
    static_cast<QVBoxLayout*>(gridDock_->layout())->addWidget(bars_->toolBar(kBarSearch));
    tree_->setContextMenu(bars_->menu("pmFeedContextMenu"));
    browser_->attachWindow(this);
    connect(tree_, &TFeedTreePane::homePageRequested, browser_, &TReadingPane::navigate);
    connect(browser_, &TReadingPane::navigated, this, &TMainReaderForm::watchStartPageLinks);
    connectItemList();
    layout_ = std::make_unique<TWindowLayout>(this, browserDock_, dockSite_, itemBrowserArea_,
                                              itemsPanel_);
    tray_ =
        std::make_unique<TTrayIcon>(this, commands_->find("blbRestore"), bars_->menu("pmSysTray"));
    services_->offlineState().attach(commands_->find("blbWorkOffline"), connectionPanel_);
    resize(1035, 717);
    layout_->applyDefaultSizes();
    connectCommands();
    new TEditCommands(this); // Edit's text commands follow the keyboard focus
    InstallDialogHelp();     // F1 of the dialogs opens their topics in this window's help

    // At the end of the desktop session the program ends at once, whatever closing would do.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { exitProgram(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    onApplicationActivated();
            });

    services_->upgradeSchema();
    tree_->loadTree();
    // The counts are read now, before the window is placed (a window that starts minimised or in
    // the notification area would otherwise hold them back): the first paint shows them.
    tree_->updateCounts({}, -1);
    new TStoreWatch(tree_, 1500, this); // changes the command line or another program makes

    services_->fillAddressHistory(bars_->addressBox());

    layout_->loadLayout(layoutFile());
    if (options.GetFirst20f3Run())
        options.SetFirst20f3Run(false); // an older version's bar layout is not ours to read
    else
        layout_->loadToolbars(toolbarFile());
    ApplyBarButtons(toolbarFile(), *bars_, *commands_);

    commands_->find("blbStandardToolbar")->setChecked(!bars_->toolBar(kBarMainToolbar)->isHidden());
    commands_->find("blbSearchWebToolbar")
        ->setChecked(!bars_->toolBar(kBarBrowserSearch)->isHidden());
    applyToolbarCaptions();
    applyVisualStyleColours();

    bars_->addressBox()->setFixedHeight(qMax(22, bars_->addressBox()->sizeHint().height()));
    bars_->addressBox()->setMinimumWidth(150);

    const bool onRight = options.GetBrowserOnRight();
    layout_->setBrowserOnRight(onRight);
    commands_->find("blbBrowserOnRight")->setChecked(onRight);
    commands_->find("blbBrowserOnBottom")->setChecked(!onRight);
    layout_->restorePlacement(options);
    if (options.GetBrowserIsMaximised())
        commands_->find("blbMaximiseBrowser")->trigger();
    services_->setupColumns();

    if (instance_)
        connect(instance_, &TSingleInstance::handOffReceived, this,
                &TMainReaderForm::receiveHandOff);
    bars_->menu("blbStyles")->menuAction()->setEnabled(false);
    commands_->find("blbSubscribe")->setEnabled(false);
    const QString home = QString::fromStdString(options.GetHomeAddress());
    if (!home.isEmpty())
        QTimer::singleShot(0, this, [this, home] { browser_->navigate(QUrl(home)); });
    ApplyKeyBindings(keyboardFile(), *commands_);

    startupTimer_.setSingleShot(true);
    startupTimer_.setInterval(1000);
    connect(&startupTimer_, &QTimer::timeout, this, &TMainReaderForm::runDeferredStartup);
    startupTimer_.start();
    creating_ = false;
    tree_->setCreating(false);
}

TMainReaderForm::~TMainReaderForm() {
    saveAndStop();
}

void TMainReaderForm::buildPanes() {
    dockSite_ = new QSplitter(Qt::Horizontal, this);
    dockSite_->setObjectName("dsBrontleDockSite");
    dockSite_->setChildrenCollapsible(false);
    setCentralWidget(dockSite_);

    feedsPanel_ = Panel("dpFeeds", dockSite_);
    feedsPanel_->layout()->addWidget(PanelHeader("Feeds", feedsPanel_));
    tree_ = new TFeedTreePane(*commands_, *services_, feedsPanel_);
    feedsPanel_->layout()->addWidget(tree_);
    dockSite_->addWidget(feedsPanel_);

    itemBrowserArea_ = new QSplitter(Qt::Vertical, dockSite_);
    itemBrowserArea_->setObjectName("vcdsFeedItemAndBrowserArea");
    itemBrowserArea_->setChildrenCollapsible(false);
    dockSite_->addWidget(itemBrowserArea_);
    dockSite_->setStretchFactor(1, 1);

    itemsPanel_ = Panel("dpFeedItems", itemBrowserArea_);
    itemsPanel_->layout()->addWidget(PanelHeader("Items", itemsPanel_));
    gridDock_ = Panel("dcGridDock", itemsPanel_);
    itemsPanel_->layout()->addWidget(gridDock_);
    itemList_ = services_->createItemList(itemsPanel_);
    itemsPanel_->layout()->addWidget(itemList_);
    itemBrowserArea_->addWidget(itemsPanel_);

    browserPanel_ = Panel("dpBrowser", itemBrowserArea_);
    browserDock_ = new QMainWindow(browserPanel_);
    browserDock_->setObjectName("dcBrowserDock");
    browserDock_->setWindowFlags(Qt::Widget);
    browser_ = new TReadingPane(browserDock_);
    browserDock_->setCentralWidget(browser_);
    browserPanel_->layout()->addWidget(browserDock_);
    itemBrowserArea_->addWidget(browserPanel_);
    itemBrowserArea_->setStretchFactor(1, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName("sbBrontleStatusBar");
    setStatusBar(status);
    itemCountPanel_ = new QLabel("Done", status);
    itemCountPanel_->setMinimumWidth(63);
    // It shows the addresses of links under the mouse in web pages and the names of files.
    browserStatusPanel_ = PlainLabel(QString(), status);
    browserStatusPanel_->setObjectName("BrowserStatusPanel");
    progress_ = new QProgressBar(status);
    progress_->setObjectName("jvProgressBar");
    progress_->setFixedWidth(80);
    progress_->setTextVisible(false);
    progress_->setVisible(false);
    connectionPanel_ = new TConnectionPanel(status);
    status->addWidget(itemCountPanel_);
    status->addWidget(browserStatusPanel_, 1);
    status->addPermanentWidget(progress_);
    status->addPermanentWidget(connectionPanel_);
}

void TMainReaderForm::connectCommands() {
    TReaderCommands& c = *commands_;
    auto on = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, handler);
    };
    on(c["blbExit"], [this] { exitProgram(); });
    on(c["blbRestore"], [this] { restoreFromTray(); });
    connect(c["blbWorkOffline"], &QAction::triggered, this,
            [this](bool down) { services_->offlineState().workOfflineClicked(down); });
    connect(connectionPanel_, &TConnectionPanel::doubleClicked, this,
            [this] { services_->offlineState().panelDoubleClicked(); });
    on(c["blbNew"], [this] { commands_->find("blbFeed")->trigger(); });
    on(c["blbFeed"], [this] { services_->newFeed(); });
    on(c["blbUrlFeed"], [this] { services_->newFeed(); }); // its address field has the cursor
    on(c["blbFolder"], [this] { services_->newFolder(); });
    on(c["blbSearchFolder"], [this] { services_->newSearchFolder(); });
    on(c["blbImportSubscriptions"], [this] { services_->importSubscriptions(); });
    on(c["blbExportSubscriptions"], [this] { services_->exportSubscriptions(); });
    on(c["blbOptimiseDatabase"], [this] { optimiseDatabase(); });
    on(c["blbOptions"], [this] {
        services_->showOptions();
        applyToolbarCaptions();
        services_->setListenerActive(Options().GetUserLand());
    });
    on(c["blbAbout"], [this] { services_->showAbout(); });
    on(c["blbIntroduction"], [this] { services_->showIntroduction(); });
    on(c["blbWeblogThis"], [this] { services_->weblogThis(); });
    on(c["blbWeblogItem"], [this] { services_->newWeblogItem(); });
    on(c["blbEmailThis"], [this] { services_->emailThis(); });
    on(c["blbWeblogAccounts"], [this] { services_->showWeblogAccounts(); });
    on(c["blbRules"], [this] { ShowRulesDialog(this); });
    on(c["blbCustomise"], [this] { ShowCustomiseDialog(this); });
    on(c["blbFeedHealth"], [this] { services_->showFeedHealth(); });
    const std::pair<const char*, TAppearanceChoice> appearances[] = {
        {"blbAppearanceFollow", TAppearanceChoice::FollowDesktop},
        {"blbAppearanceLight", TAppearanceChoice::Light},
        {"blbAppearanceDark", TAppearanceChoice::Dark}};
    for (const auto& [name, choice] : appearances) {
        c[name]->setChecked(AppearanceChoice() == choice);
        on(c[name], [choice] {
            SetAppearanceChoice(choice);
            StoreAppearanceChoice(choice);
        });
    }
    on(c["blbFeedContextMenuSynchronise"], [this] { services_->synchronise(); });
    on(c["blbBrontleReaderHelp"], [this] { showHelp(); });
    SetUpProjectHomeCommand(c["blbBrontleReaderOnline"], ProjectHomeAddress(),
                            [this](const QUrl& home) { browser_->navigate(home); });
    on(c["blbHome"], [this] { browser_->goHome(); });
    on(c["blbGo"], [this] { browser_->goToAddress(bars_->addressBox()->currentText()); });
    RunOnEnter(bars_->addressBox(), [go = c["blbGo"]] { go->trigger(); });
    on(c["blbSearchWeb"], [this] { searchWeb(0); });
    // The engines' menu is made again each time it opens, so an edit in Options shows at once.
    QMenu* engineMenu = bars_->menu("pmSearchWeb");
    const auto fillEngineMenu = [this, engineMenu] {
        FillWebSearchMenu(engineMenu, GetSearchEngines(Options()),
                          [this](int engine) { searchWeb(engine); });
    };
    fillEngineMenu();
    connect(engineMenu, &QMenu::aboutToShow, this, fillEngineMenu);
    RunOnEnter(bars_->webQueryBox(), [search = c["blbSearchWeb"]] { search->trigger(); });
    on(c["blbSearchIndexServer"], [this] { services_->runSearchBar(); });
    RunOnEnter(bars_->lookForBox(), [search = c["blbSearchIndexServer"]] { search->trigger(); });
    RunOnEnter(bars_->helpSearchBox(),
               [this] { searchHelp(bars_->helpSearchBox()->currentText()); });

    // Browser position: the two position buttons always show opposite states.
    connect(c["blbMaximiseBrowser"], &QAction::toggled, this, [this](bool down) {
        layout_->setBrowserMaximised(down);
        fitColumns(0);
    });
    on(c["blbBrowserOnRight"], [this] {
        commands_->find("blbBrowserOnRight")->setChecked(true);
        commands_->find("blbBrowserOnBottom")->setChecked(false);
        layout_->setBrowserOnRight(true);
        fitColumns(0);
    });
    on(c["blbBrowserOnBottom"], [this] {
        commands_->find("blbBrowserOnBottom")->setChecked(true);
        commands_->find("blbBrowserOnRight")->setChecked(false);
        layout_->setBrowserOnRight(false);
        fitColumns(0);
    });
    connect(itemBrowserArea_, &QSplitter::splitterMoved, this, [this] { fitColumns(0); });
    connect(dockSite_, &QSplitter::splitterMoved, this, [this] { fitColumns(0); });

    connect(c["blbStandardToolbar"], &QAction::toggled, bars_->toolBar(kBarMainToolbar),
            &QToolBar::setVisible);
    connect(c["blbSearchWebToolbar"], &QAction::toggled, bars_->toolBar(kBarBrowserSearch),
            &QToolBar::setVisible);
    connect(bars_->toolBar(kBarMainToolbar), &QToolBar::visibilityChanged, c["blbStandardToolbar"],
            &QAction::setChecked);
    connect(bars_->toolBar(kBarBrowserSearch), &QToolBar::visibilityChanged,
            c["blbSearchWebToolbar"], &QAction::setChecked);

    connect(c["blbShowInGroups"], &QAction::toggled, this, [this](bool on) {
        if (!startupDone_)
            return;
        Options().SetUseGroupBy(on);
        services_->setShowInGroups(on);
    });
    connect(c["blbAutoPreview"], &QAction::toggled, this, [this](bool on) {
        if (!startupDone_)
            return;
        Options().SetUseAutoPreview(on);
        services_->setAutoPreview(on);
    });
    connect(c["blbSearch"], &QAction::toggled, this, [this](bool on) {
        bars_->toolBar(kBarSearch)->setVisible(on);
        if (startupDone_)
            Options().SetShowSearchPanel(on);
    });
    // Asked for by the user (the key or the menu): the cursor goes into the box.
    on(c["blbSearch"], [this](bool on) {
        if (on) {
            bars_->lookForBox()->setFocus(Qt::ShortcutFocusReason);
            bars_->lookForBox()->lineEdit()->selectAll();
        }
    });
    on(c["blbCloseSearch"], [this] { commands_->find("blbSearch")->trigger(); });
}

void TMainReaderForm::runDeferredStartup() {
    if (startupDone_ || shutDown_)
        return;
    startupTimer_.stop();
    setEnabled(false);
    TBROptions& options = Options();
    // A step that fails is reported and the start-up goes on: a window left disabled, or without
    // its listener and refresh threads, would be worse than the one step missing.
    auto step = [this](const auto& run) {
        try {
            run();
        } catch (const std::exception& e) {
            ReportCommandError(e, this);
        }
    };

    step([this] {
        if (!services_->offerEarlierVersionImport() && services_->createSpecialFolders())
            tree_->loadTree();
    });
    step([this] {
        if (services_->importDefaultSubscriptions())
            tree_->loadTree();
    });
    commands_->find("blbShowInGroups")->setChecked(options.GetUseGroupBy());
    commands_->find("blbAutoPreview")->setChecked(options.GetUseAutoPreview());
    services_->setShowInGroups(options.GetUseGroupBy());
    services_->setAutoPreview(options.GetUseAutoPreview());
    const bool searchPanel = options.GetShowSearchPanel();
    commands_->find("blbSearch")->setChecked(searchPanel);
    bars_->toolBar(kBarSearch)->setVisible(searchPanel);

    step([this] { tree_->updateCounts({}, -1); });
    step([this] { services_->startDisplayJob(jobs_); });

    // The first instance's own command goes the same way as a handed-over one, once the window
    // has fully started.
    QMetaObject::invokeMethod(
        this, [this, command = startupCommand_] { receiveHandOff(command); }, Qt::QueuedConnection);
    // Later instances that handed over while this one was starting come after its own command.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (instance_ && !shutDown_)
                instance_->releaseHandOffs();
        },
        Qt::QueuedConnection);

    step([this] { services_->startSearchJobs(jobs_); });
    step([this] { services_->fillStylesMenu(bars_->menu("blbStyles")); });

    if (options.GetDisplayTutorial()) {
        tree_->expandRoot();
        if (services_->showIntroduction())
            options.SetDisplayTutorial(false);
    }
    if (options.GetCheckDefault() && !IsDefaultFeedHandler(GetProgramPath()))
        services_->showDefaultReaderPrompt();

    jobs_.searchFolderRequest.Set();
    step([this, &options] { services_->setListenerActive(options.GetUserLand()); });
    malloc_trim(0); // hand the start-up's temporary memory back to the system

    step([this] { services_->recordOfflineState(); });
    step([this] { services_->startUpdateCheck(jobs_); });
    step([this] { services_->startConnectionCheck(jobs_); });
    step([this] { services_->resumeFeedThreads(); });
    step([this] { restoreSelection(); });
    setEnabled(true);
    startupDone_ = true;
    emit deferredStartupFinished();
}

void TMainReaderForm::searchWeb(int engine, const std::string& extraTerms) {
    QComboBox* box = bars_->webQueryBox();
    const QString query = box->currentText();
    const std::string address =
        WebSearchAddress(GetSearchEngines(Options()), engine, query.toStdString(), extraTerms);
    if (address.empty() || query.trimmed().isEmpty())
        return;
    RememberWebQuery(box, query);
    browser_->showWebSearch(QUrl(QString::fromStdString(address)));
}

void TMainReaderForm::receiveHandOff(const THandOff& handOff) {
    if (services_->isHiddenInTray())
        services_->restoreFromTray();
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible())
        show();
    raise();
    activateWindow();

    qCDebug(lcHandOff, "hand-off %d with %zu bytes", static_cast<int>(handOff.code),
            handOff.argument.size());
    switch (handOff.code) {
    case TCommandCode::Subscribe:
        // A file opened from the desktop is read here; the instance that received it hands
        // over only its path, which this one, of the same user, can read as well.
        if (std::optional<std::string> path = LocalPathOfArgument(handOff.argument))
            services_->openLocalFile(QString::fromStdString(*path));
        else
            services_->subscribe(QString::fromStdString(StripFeedScheme(handOff.argument)));
        break;
    case TCommandCode::UrlSubscribe:
        services_->showMessage(QStringLiteral("'Subscribe to url' is not implemented yet"));
        break;
    case TCommandCode::WeblogThis:
        // Outside input: text that is not Base64 opens nothing rather than garbage.
        if (std::optional<std::string> bytes = TryBase64Decode(handOff.argument))
            services_->openWeblogEditor(QString::fromUtf8(bytes->data(), int(bytes->size())));
        break;
    case TCommandCode::EmailThis:
        services_->showMessage(QStringLiteral("'Email this' is not implemented yet"));
        break;
    case TCommandCode::BringToFront:
        break;
    }
}

void TMainReaderForm::watchStartPageLinks() {
    QWebEnginePage* page = browser_->hasBrowser() ? browser_->browser()->page() : nullptr;
    if (!page || page == watchedPage_)
        return;
    watchedPage_ = page;
    connect(page, &QWebEnginePage::navigationRequested, this,
            [this, page](QWebEngineNavigationRequest& request) {
                // Only a click on the start page itself runs a command: another page that links
                // to the same address merely shows the start page.
                if (!request.isMainFrame() ||
                    request.navigationType() !=
                        QWebEngineNavigationRequest::LinkClickedNavigation ||
                    !IsStartPageAddress(page->url()))
                    return;
                const std::optional<QString> command = StartPageCommand(request.url());
                if (!command)
                    return;
                request.reject();
                // The command may open a modal dialog: not inside the engine's callback.
                QMetaObject::invokeMethod(
                    this,
                    [this, id = *command] {
                        if (QAction* action = commands_->find(id); action && !shutDown_)
                            action->trigger();
                    },
                    Qt::QueuedConnection);
            });
}

void TMainReaderForm::saveSelection() {
    TLastSelection selection;
    const TFeedNode* focused = tree_->view()->focusedNode();
    if (focused)
        selection.nodeIds.push_back(focused->id);
    for (const TFeedNode* node : tree_->view()->selectedNodesInSelectionOrder())
        if (node != focused)
            selection.nodeIds.push_back(node->id);
    if (TItemListPane* list = itemListPane();
        list && list->currentPosition() >= 0 && list->currentPosition() < list->itemCount())
        selection.itemId = list->list().IdAt(std::size_t(list->currentPosition()));
    WriteLastSelection(selectionFile(), selection);
}

void TMainReaderForm::restoreSelection() {
    // Without a selection to come back to, the start page stays on show.
    const TLastSelection last = ReadLastSelection(selectionFile());
    TFeedTreeModel* model = tree_->model();
    QItemSelectionModel* selection = tree_->view()->selectionModel();
    bool first = true;
    for (int id : last.nodeIds) {
        TFeedNode* node = model->nodeById(id);
        if (!node)
            continue;
        const QModelIndex index = model->indexOf(node);
        tree_->view()->scrollTo(index);
        selection->setCurrentIndex(index, first ? QItemSelectionModel::ClearAndSelect
                                                : QItemSelectionModel::Select);
        first = false;
    }
    TItemListPane* list = itemListPane();
    if (first || !list || last.itemId < 0)
        return;
    if (std::optional<std::size_t> position = list->list().PositionOf(last.itemId))
        list->selectPosition(int(*position), false);
}

void TMainReaderForm::onApplicationActivated() {
    if (!creating_ && tree_->countsPending()) {
        // Cleared first: a window still on its way back holds the counts back again.
        tree_->setCountsPending(false);
        tree_->updateCounts({}, -1);
    }
}

void TMainReaderForm::optimiseDatabase() {
    if (!services_->askYesNo(QStringLiteral("Do you want to optimise your database? Brontle "
                                            "Reader will close and start again to do it, which "
                                            "may take a few minutes depending on your database "
                                            "size, and then come back where you are now."),
                             QStringLiteral("Optimise Database"), QMessageBox::Question))
        return;
    Options().SetOptimiseRequest(true);
    restartProgram();
}

void TMainReaderForm::restartProgram() {
    restartAfterExit_ = true;
    exitProgram();
}

THelpWindow* TMainReaderForm::openHelp() {
    return OpenHelpWindow([this](const QString& text) { services_->showMessage(text); });
}

void TMainReaderForm::showHelp() {
    if (THelpWindow* help = openHelp())
        help->showContents();
}

void TMainReaderForm::searchHelp(const QString& text) {
    QComboBox* box = bars_->helpSearchBox();
    if (text.isEmpty())
        return;
    if (box->findText(text) < 0)
        box->insertItem(0, text);
    if (THelpWindow* help = openHelp())
        help->search(text);
}

void TMainReaderForm::applyToolbarCaptions() {
    bars_->applyCaptions(Options().GetShowButtons());
}

void TMainReaderForm::applyVisualStyleColours() {
    // The panes draw with the desktop's palette; only the flat borders between them need the
    // palette's current shade, which changes with a light or dark theme.
    const QColor border = palette().color(QPalette::Mid);
    const QString sheet = QStringLiteral("QWidget#dpFeeds, QWidget#dpFeedItems, QWidget#dpBrowser "
                                         "{ border: 1px solid %1; }")
                              .arg(border.name());
    dockSite_->setStyleSheet(sheet);
}

void TMainReaderForm::fitColumns(int firstColumn) {
    services_->fitColumns(firstColumn);
}

void TMainReaderForm::connectItemList() {
    TItemListPane* list = itemListPane();
    if (!list)
        return;
    connect(list, &TItemListPane::itemCountChanged, this, &TMainReaderForm::setItemCountText);
    connect(list, &TItemListPane::selectedCountsChanged, this,
            [this] { tree_->updateCounts(tree_->selectedFeedIds(false), -1); });
    connect(list, &TItemListPane::searchFoldersChanged, this,
            [this] { jobs_.searchFolderRequest.Set(); });
    connect(list, &TItemListPane::listCleared, browser_, &TReadingPane::showBlank);
    connect(list, &TItemListPane::shownItemsGone, browser_, &TReadingPane::showBlank);
    connect(list, &TItemListPane::pageRequested, browser_, &TReadingPane::navigate);
    connect(list, &TItemListPane::itemsMarked, browser_, &TReadingPane::showItemsRead);
}

TItemListPane* TMainReaderForm::itemListPane() const {
    return qobject_cast<TItemListPane*>(itemList_);
}

void TMainReaderForm::setItemCountText(const QString& text) {
    itemCountPanel_->setText(text);
}

void TMainReaderForm::setBrowserStatusText(const QString& text) {
    browserStatusPanel_->setText(text);
}

void TMainReaderForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && bars_)
        applyVisualStyleColours();
    // Restoring a minimised window does not always make the application active again, so the
    // counts held back while it was minimised are brought up to date here as well.
    if (event->type() == QEvent::WindowStateChange && tree_ && !isMinimized())
        onApplicationActivated();
    if (event->type() == QEvent::WindowStateChange && !creating_ && !shutDown_) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((windowState() & Qt::WindowMaximized) && !(before & Qt::WindowMaximized))
            rememberNormalPlacement();
        // Hidden once the minimise is done: a window hidden half-way through comes back in a
        // state the desktop does not expect.
        if (isMinimized() && !(before & Qt::WindowMinimized) &&
            HidesOnMinimise(Options().GetShowInSysTray()))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isMinimized() && !shutDown_)
                        hideToTray(); // without a notification area it stays minimised
                },
                Qt::QueuedConnection);
    }
    QMainWindow::changeEvent(event);
}

void TMainReaderForm::closeEvent(QCloseEvent* event) {
    if (!exiting_ && !shutDown_ && HidesOnClose(Options().GetShowInSysTray()) && hideToTray()) {
        event->ignore();
        return;
    }
    saveAndStop();
    event->accept();
    emit closed();
}

bool TMainReaderForm::hideToTray() {
    return tray_ && tray_->hideToTray();
}

void TMainReaderForm::restoreFromTray() {
    if (!tray_ || !tray_->hidden())
        return;
    tray_->restore();
    onApplicationActivated();
}

void TMainReaderForm::exitProgram() {
    exiting_ = true;
    close();
}

void TMainReaderForm::rememberNormalPlacement() {
    const QRect normal = normalGeometry();
    if (!normal.isValid())
        return;
    // The settings hold the frame's corner (as a move() takes it) and the inner size.
    const QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
    TBROptions& options = Options();
    options.SetHeight(normal.height());
    options.SetWidth(normal.width());
    options.SetTop(normal.y() - frame.y());
    options.SetLeft(normal.x() - frame.x());
}

void TMainReaderForm::saveAndStop() {
    if (shutDown_)
        return;
    shutDown_ = true;
    startupTimer_.stop();
    // Neither follows the focus nor watches the store of a window on its way out.
    delete findChild<TEditCommands*>(QString(), Qt::FindDirectChildrenOnly);
    delete findChild<TStoreWatch*>(QString(), Qt::FindDirectChildrenOnly);
    tree_->setShuttingDown(true);
    if (instance_)
        disconnect(instance_, nullptr, this, nullptr);
    services_->stopListener();

    TBROptions& options = Options();
    try {
        layout_->savePlacement(options);
        QAction* maximise = commands_->find("blbMaximiseBrowser");
        options.SetBrowserIsMaximised(maximise->isChecked());
        if (maximise->isChecked())
            maximise->trigger(); // the saved layout must hold the Items panel
        options.SetBrowserOnRight(layout_->browserOnRight());
        services_->saveColumns();
        layout_->saveLayout(layoutFile());
        layout_->saveToolbars(toolbarFile());
        if (startupDone_)
            saveSelection();
    } catch (const std::exception& e) {
        // A layout that cannot be written is not worth losing the shutdown over.
        qWarning("Brontle Reader: the window layout was not saved: %s", e.what());
    }

    services_->stopFeedThreads();
    jobs_.terminateAll();
    jobs_.waitForShutdown([] { QCoreApplication::processEvents(); });
    if (instance_)
        instance_->release();
    if (restartAfterExit_)
        QProcess::startDetached(QString::fromStdString(GetProgramPath()), {});
}

} // namespace brontle
