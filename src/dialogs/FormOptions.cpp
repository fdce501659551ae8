/*
 * Runs the Options dialog: six tab pages of controls over one TOptionsValues record. The
 * constructor builds the pages, loads the values from Options() into loaded_ and shows them. From
 * then on, every change calls markChanged, which recomputes the enabling from the values on screen
 * and enables Apply. Apply and OK read all controls back through currentValues, write them with
 * ApplyOptionsValues, and make the written values the new loaded_. Make default, Connect browsers
 * and Reset All act at once, outside Apply, and the hooks can replace the program paths, the
 * current address, the message boxes and the after-apply callback.
 */
#include "dialogs/FormOptions.h"

#include "dialogs/PlainText.h"
#include "dialogs/SearchEngineList.h"
#include "platform/BRFeedHandler.h"
#include "platform/BRPaths.h"
#include "platform/BRSecrets.h"
#include "settings/BROptions.h"
#include "update/BRUpdateSignature.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brontle {

namespace {

// Small builders that give every control an object name, so tests and the rest of the form can
// find it by that name.
QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QSpinBox* Spin(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    return spin;
}

QComboBox* Units(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // The item index, not the text, is what is stored: 0 days, 1 weeks, 2 months.
    combo->addItems({QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months")});
    return combo;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The code becomes the button's id in the group, so checkedId() returns the stored value directly,
// whatever the layout order.
QRadioButton* Radio(QButtonGroup* group, QWidget* parent, const char* name, const char* caption,
                    int code) {
    auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    group->addButton(button, code);
    return button;
}

QGroupBox* Group(QWidget* parent, const char* caption) {
    return new QGroupBox(QString::fromUtf8(caption), parent);
}

// A row indented under the check box that rules it.
QHBoxLayout* IndentedRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    // A 20-pixel left margin puts the row under the check box text; the proxy credentials use 40
    // to sit one level deeper.
    row->setContentsMargins(20, 0, 0, 0);
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch();
    return row;
}

QWidget* Page(const char* name) {
    // Created without a parent; addTab in the constructor reparents it into the tab widget.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

void Check(QButtonGroup* group, int code) {
    // A code with no button leaves every radio unchecked. checkedId() is then -1, and
    // currentValues keeps the loaded code.
    if (QAbstractButton* button = group->button(code))
        button->setChecked(true);
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent, TOptionsHooks hooks)
    : TBRDialog(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Brontle Reader Options"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pcOptions"));
    // Every tab title stays visible instead of moving behind scroll arrows.
    pages_->setUsesScrollButtons(false);
    pages_->addTab(buildFeedsPage(), QStringLiteral("Feeds"));
    pages_->addTab(buildDisplayPage(), QStringLiteral("Display"));
    pages_->addTab(buildBrowserPage(), QStringLiteral("Browser"));
    pages_->addTab(buildApplicationPage(), QStringLiteral("Application"));
    pages_->addTab(buildToolbarPage(), QStringLiteral("Toolbar"));
    pages_->addTab(buildInternetConnectionPage(), QStringLiteral("Internet Connection"));

    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnApply_ = new QPushButton(QStringLiteral("Apply"), this);
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    // OK writes even while Apply is disabled, like the other dialogs.
    connect(btnOk_, &QPushButton::clicked, this, [this] {
        // Closes only after a successful write; a reported error keeps the dialog open with the
        // edits.
        if (applyChanges())
            accept();
    });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply_, &QPushButton::clicked, this, [this] { applyChanges(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    buttons->addWidget(btnApply_);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pages_);
    main->addLayout(buttons);
    fixSize();

    // Every control the user can change enables Apply and runs the enabling rules.
    const auto changed = [this] { markChanged(); };
    // Connected after all pages exist, so only the controls built so far are covered. Radio
    // buttons are not check boxes, so they are covered through their groups below, and the search
    // engine list through its own changed signal.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, changed);
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, changed);
    for (QComboBox* combo : findChildren<QComboBox*>())
        connect(combo, &QComboBox::currentIndexChanged, this, changed);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (QButtonGroup* group : {tray_, buttons_, proxy_})
        connect(group, &QButtonGroup::idToggled, this, changed);

    // loaded_ is kept as the base for currentValues and for the pacing comparison there.
    loaded_ = LoadOptionsValues(Options());
    showValues(loaded_);
    showDefaultReaderState();
    // The first page is shown by default; ShowOptionsDialog then moves to the page asked for.
    showPage(kOptionsFirstPage);
}

QWidget* TOptionsForm::buildFeedsPage() {
    QWidget* page = Page("tsFeeds");
    // Between 1 and 999 concurrent connections.
    seMaxConnection_ = Spin(page, "seMaxConnection", 1, 999);
    sePacingMilliseconds_ = Spin(page, "sePacingMilliseconds", 0, kPacingMax);
    sePacingMilliseconds_->setSuffix(QStringLiteral(" ms"));
    auto* limits = new QGridLayout;
    limits->addWidget(Label(page, "lblMaxConnection", "Maximum concurrent connections:"), 0, 0);
    limits->addWidget(seMaxConnection_, 0, 1);
    limits->addWidget(Label(page, "lblPacing", "Pause between items while refreshing:"), 1, 0);
    limits->addWidget(sePacingMilliseconds_, 1, 1);
    limits->setColumnStretch(2, 1);

    QGroupBox* refresh = Group(page, "Feed refresh frequency");
    cbDefaultRefresh_ = new QComboBox(refresh);
    cbDefaultRefresh_->setObjectName(QStringLiteral("cbDefaultRefresh"));
    // Each item's index is the position of its name in kRefreshIntervalNames, and that index is
    // the stored defaultRefresh value.
    for (std::string_view name : kRefreshIntervalNames)
        cbDefaultRefresh_->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    btnResetAll_ = new QPushButton(QStringLiteral("Reset All"), refresh);
    btnResetAll_->setObjectName(QStringLiteral("btnResetAll"));
    // Reset All acts on the store at once and is not undone by Cancel.
    connect(btnResetAll_, &QPushButton::clicked, this, &TOptionsForm::resetAll);
    auto* refreshLayout = new QGridLayout(refresh);
    refreshLayout->addWidget(Label(refresh, "lblDefaultRefresh", "Default:"), 0, 0);
    refreshLayout->addWidget(cbDefaultRefresh_, 0, 1);
    refreshLayout->addWidget(
        Label(refresh, "lblResetAll", "Reset all overridden feeds to the default."), 1, 0, 1, 2);
    refreshLayout->addWidget(btnResetAll_, 1, 2);
    refreshLayout->setColumnStretch(1, 1);

    QGroupBox* archive = Group(page, "Auto Archive");
    cbAutoDelete_ = CheckBox(archive, "cbAutoDelete", "Automatically delete items older than:");
    seAutoArchiveTimeAmount_ =
        Spin(archive, "seAutoArchiveTimeAmount", kOptionsAmountMin, kOptionsAmountMax);
    cbAutoArchiveTimeSpan_ = Units(archive, "cbAutoArchiveTimeSpan");
    cbIncludeUnread_ = CheckBox(archive, "cbIncludeUnread", "Include unread items");
    cbIncludeFlagged_ = CheckBox(archive, "cbIncludeFlagged", "Include flagged items");
    auto* archiveLayout = new QVBoxLayout(archive);
    archiveLayout->addWidget(cbAutoDelete_);
    archiveLayout->addLayout(IndentedRow({seAutoArchiveTimeAmount_, cbAutoArchiveTimeSpan_}));
    archiveLayout->addLayout(IndentedRow({cbIncludeUnread_}));
    archiveLayout->addLayout(IndentedRow({cbIncludeFlagged_}));

    QGroupBox* comments = Group(page, "Comments");
    cbRefreshComments_ = CheckBox(comments, "cbRefreshComments",
                                  "Refresh comments for any item received in the last:");
    seRefreshCommentTimeAmount_ =
        Spin(comments, "seRefreshCommentTimeAmount", kOptionsAmountMin, kOptionsAmountMax);
    cbRefreshCommentTimeSpan_ = Units(comments, "cbRefreshCommentTimeSpan");
    cbFlaggedComments_ =
        CheckBox(comments, "cbFlaggedComments", "Always refresh comments for flagged items");
    auto* commentsLayout = new QVBoxLayout(comments);
    commentsLayout->addWidget(cbRefreshComments_);
    commentsLayout->addLayout(
        IndentedRow({seRefreshCommentTimeAmount_, cbRefreshCommentTimeSpan_}));
    commentsLayout->addLayout(IndentedRow({cbFlaggedComments_}));

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(limits);
    layout->addWidget(refresh);
    layout->addWidget(archive);
    layout->addWidget(comments);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildDisplayPage() {
    QWidget* page = Page("tsDisplay");
    QGroupBox* overView = Group(page, "Over View");
    cbUseOverView_ = CheckBox(overView, "cbUseOverView",
                              "Use Over View (show multiple items in the browser window)");
    cbOnlyShowUnread_ =
        CheckBox(overView, "cbOnlyShowUnread", "Only show unread items and comments");
    lblDisplayMaximum_ = Label(overView, "lblDisplayMaximum", "Display maximum");
    seOverViewItems_ = Spin(overView, "seOverViewItems", kOptionsAmountMin, kOptionsAmountMax);
    lblItemsInBrowser_ = Label(overView, "lblItemsInBrowser", "items in browser window");
    auto* overViewLayout = new QVBoxLayout(overView);
    overViewLayout->addWidget(cbUseOverView_);
    overViewLayout->addLayout(IndentedRow({cbOnlyShowUnread_}));
    overViewLayout->addLayout(
        IndentedRow({lblDisplayMaximum_, seOverViewItems_, lblItemsInBrowser_}));

    QGroupBox* items = Group(page, "Item behaviour");
    cbBrowsePermalink_ =
        CheckBox(items, "cbBrowsePermalink", "Browse to permalink when missing description");
    cbMarkItemAsRead_ = CheckBox(items, "cbMarkItemAsRead", "Mark item as read when selected");
    lblWait_ = Label(items, "lblWait", "Wait");
    seWaitSecondsBeforeMarkAsRead_ =
        Spin(items, "seWaitSecondsBeforeMarkAsRead", 0, kMarkAsReadDelayMax);
    lblSecondsBeforeMarking_ =
        Label(items, "lblSecondsBeforeMarking", "seconds before marking item as read");
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(cbBrowsePermalink_);
    itemsLayout->addWidget(cbMarkItemAsRead_);
    itemsLayout->addLayout(
        IndentedRow({lblWait_, seWaitSecondsBeforeMarkAsRead_, lblSecondsBeforeMarking_}));

    QGroupBox* comments = Group(page, "Comment behaviour");
    cbExpandOverView_ = CheckBox(comments, "cbExpandOverView", "Over View");
    cbExpandIndividual_ = CheckBox(comments, "cbExpandIndividual", "Individual items");
    auto* commentsLayout = new QVBoxLayout(comments);
    commentsLayout->addWidget(Label(comments, "lblExpandFor", "Automatically expand for:"));
    commentsLayout->addLayout(IndentedRow({cbExpandOverView_}));
    commentsLayout->addLayout(IndentedRow({cbExpandIndividual_}));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(overView);
    layout->addWidget(items);
    layout->addWidget(comments);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildBrowserPage() {
    QWidget* page = Page("tsBrowser");
    QGroupBox* home = Group(page, "Home page");
    edHomeAddress_ = Edit(home, "edHomeAddress");
    // The address source is a callable copied into the click handler and called on each click, so
    // Use Current reads the browser's address at the moment of the click.
    auto button = [&](const char* name, const char* caption, auto address) {
        auto* b = new QPushButton(QString::fromUtf8(caption), home);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this,
                [this, address] { edHomeAddress_->setText(ToQ(address())); });
        return b;
    };
    QPushButton* useCurrent = button("btnUseCurrent", "Use Current", [this] {
        // Without the hook, Use Current empties the field.
        return hooks_.currentAddress ? hooks_.currentAddress() : std::string();
    });
    QPushButton* useDefault =
        button("btnUseDefault", "Use Default", [] { return std::string(kDefaultHomeAddress); });
    QPushButton* useBlank =
        button("btnUseBlank", "Use Blank", [] { return std::string(kBlankAddress); });
    auto* homeLayout = new QVBoxLayout(home);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(Label(home, "lblHomeAddress", "Address:"));
    addressRow->addWidget(edHomeAddress_, 1);
    homeLayout->addLayout(addressRow);
    auto* homeButtons = new QHBoxLayout;
    homeButtons->addStretch();
    for (QPushButton* b : {useCurrent, useDefault, useBlank})
        homeButtons->addWidget(b);
    homeLayout->addLayout(homeButtons);

    QGroupBox* web = Group(page, "Web search");
    auto* webLayout = new QVBoxLayout(web);
    webLayout->addWidget(Label(web, "lblDefaultSearch",
                               "Search engines (Search Web and the feed search use the first):"));
    searchEngines_ = new TSearchEngineList(web);
    // The list reports its own edits, which are not covered by the generic connections in the
    // constructor.
    connect(searchEngines_, &TSearchEngineList::changed, this, [this] { markChanged(); });
    webLayout->addWidget(searchEngines_);

    cbNewBrowserWindow_ =
        CheckBox(page, "cbNewBrowserWindow", "Open hyperlinks in new browser window");
    cbBlockPopup_ = CheckBox(page, "cbBlockPopup", "Block popup windows");
    cbRemoveUnsafeHtml_ =
        CheckBox(page, "cbRemoveUnsafeHtml", "Remove potentially unsafe HTML from feed items");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(home);
    layout->addWidget(web);
    layout->addWidget(cbNewBrowserWindow_);
    layout->addWidget(cbBlockPopup_);
    layout->addWidget(cbRemoveUnsafeHtml_);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildApplicationPage() {
    QWidget* page = Page("tsApplication");
    cbCheckUpdates_ =
        CheckBox(page, "cbCheckUpdates", "Automatically check for Brontle Reader updates");
    // A build without an update key never checks: its updates come with the package manager.
    cbCheckUpdates_->setVisible(!TUpdatePublicKey::BuiltIn().Empty());

    QGroupBox* trayGroup = Group(page, "System Tray");
    tray_ = new QButtonGroup(this);
    auto* trayLayout = new QGridLayout(trayGroup);
    trayLayout->addWidget(
        Label(trayGroup, "lblShowInSysTray", "Show in system tray when application is:"), 0, 0, 1,
        2);
    // Ids 0 to 3 are the stored showInSysTray codes; their grid positions differ from that order.
    trayLayout->addWidget(Radio(tray_, trayGroup, "rbClosed", "Closed", 0), 1, 0);
    trayLayout->addWidget(Radio(tray_, trayGroup, "rbMinimised", "Minimised", 1), 1, 1);
    trayLayout->addWidget(Radio(tray_, trayGroup, "rbClosedOrMinimised", "Closed or Minimised", 2),
                          2, 0);
    trayLayout->addWidget(Radio(tray_, trayGroup, "rbNever", "Never", 3), 2, 1);

    QGroupBox* reader = Group(page, "Default Feed Reader");
    // Starts with the "no" text; showDefaultReaderState sets the real state once the constructor
    // has loaded the values.
    lbBrontleDefault_ = Label(reader, "lbBrontleDefault", kDefaultReaderNo);
    btnMakeDefault_ = new QPushButton(QStringLiteral("Make default"), reader);
    btnMakeDefault_->setObjectName(QStringLiteral("btnMakeDefault"));
    connect(btnMakeDefault_, &QPushButton::clicked, this, &TOptionsForm::makeDefault);
    cbCheckDefault_ = CheckBox(reader, "cbCheckDefault", "Check when starting Brontle Reader");
    auto* readerLayout = new QVBoxLayout(reader);
    auto* readerRow = new QHBoxLayout;
    readerRow->addWidget(lbBrontleDefault_, 1);
    readerRow->addWidget(btnMakeDefault_);
    readerLayout->addLayout(readerRow);
    readerLayout->addWidget(cbCheckDefault_);
    // The browser's Subscribe / Weblog This button reaches the reader through a native host
    // that each browser must know of; this registers it for the user, at once, like the
    // default-reader button.
    btnBrowserHost_ = new QPushButton(QStringLiteral("Connect browsers..."), reader);
    btnBrowserHost_->setObjectName(QStringLiteral("btnBrowserHost"));
    btnBrowserHost_->setToolTip(QStringLiteral(
        "Lets the Brontle Reader button in Chromium, Chrome and Firefox hand feeds to the reader"));
    // Like Make default, this acts at once and does not enable Apply.
    connect(btnBrowserHost_, &QPushButton::clicked, this, &TOptionsForm::registerBrowserHost);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(Label(reader, "lblBrowserHost", "Browser button:"), 1);
    hostRow->addWidget(btnBrowserHost_);
    readerLayout->addLayout(hostRow);

    cbUserLand_ =
        CheckBox(page, "cbUserLand", "Accept subscriptions from other programs (port 5335)");
    cbDesktopAlert_ =
        CheckBox(page, "cbDesktopAlert", "Display Desktop Alert when new items arrive");
    // Shown, unlike the page's original design: the program does send desktop notifications,
    // and this box is the only way to ask for them.

    QGroupBox* optimisation = Group(page, "Database optimisation");
    // Checking this enables the amount and unit beside it through OptionsEnabling's optimisation
    // rule.
    chkPromptToOptimiseDatabase_ =
        CheckBox(optimisation, "chkPromptToOptimiseDatabase", "Prompt to optimise database every:");
    edDatabaseOptimisation_ =
        Spin(optimisation, "edDatabaseOptimisation", kOptionsAmountMin, kOptionsAmountMax);
    cbxDatabaseOptimisation_ = Units(optimisation, "cbxDatabaseOptimisation");
    auto* optimisationLayout = new QVBoxLayout(optimisation);
    optimisationLayout->addWidget(chkPromptToOptimiseDatabase_);
    optimisationLayout->addLayout(IndentedRow({edDatabaseOptimisation_, cbxDatabaseOptimisation_}));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbCheckUpdates_);
    layout->addWidget(trayGroup);
    layout->addWidget(reader);
    layout->addWidget(cbUserLand_);
    layout->addWidget(cbDesktopAlert_);
    layout->addWidget(optimisation);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildToolbarPage() {
    QWidget* page = Page("tsToolbar");
    QGroupBox* style = Group(page, "Toolbar Style");
    buttons_ = new QButtonGroup(this);
    auto* styleLayout = new QVBoxLayout(style);
    styleLayout->addWidget(Label(style, "lblShowButtons", "Show toolbar buttons as:"));
    styleLayout->addLayout(IndentedRow({Radio(buttons_, style, "rbIcons", "Icons", 0)}));
    styleLayout->addLayout(
        IndentedRow({Radio(buttons_, style, "rbIconsAndText", "Icons and Text", 1)}));
    styleLayout->addLayout(IndentedRow({Radio(buttons_, style, "rbText", "Text", 2)}));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(style);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildInternetConnectionPage() {
    QWidget* page = Page("tsInternetConnection");
    QGroupBox* group = Group(page, "Proxy server settings");
    proxy_ = new QButtonGroup(this);
    // The ids are the stored proxyOption codes: 1 direct, 0 system, 2 custom, which differs from
    // their order on screen.
    QRadioButton* direct = Radio(proxy_, group, "rbDirect", "Direct Connection", 1);
    QRadioButton* system = Radio(proxy_, group, "rbExplorer", "System proxy settings", 0);
    // The system's proxy on this platform is what the environment's proxy variables say.
    system->setToolTip(QStringLiteral("The proxy of the environment (http_proxy, https_proxy, "
                                      "no_proxy)"));
    QRadioButton* custom = Radio(proxy_, group, "rbCustom", "Custom proxy settings:", 2);
    lblAddress_ = Label(group, "lblAddress", "Address:");
    edAddress_ = Edit(group, "edAddress");
    lblPort_ = Label(group, "lblPort", "Port:");
    edPort_ = Edit(group, "edPort");
    // The port is kept as text of up to 10 characters; it is not parsed as a number here.
    edPort_->setMaxLength(10);
    edPort_->setFixedWidth(70);
    cbBypassProxy_ = CheckBox(group, "cbBypassProxy", "Bypass proxy server for local addresses");
    cbAuthenticateProxy_ =
        CheckBox(group, "cbAuthenticateProxy", "Proxy server requires authentication");
    lblUsername_ = Label(group, "lblUsername", "Username:");
    edUsername_ = Edit(group, "edUsername");
    lblPassword_ = Label(group, "lblPassword", "Password:");
    // The proxy password is shown masked; the placeholder set in showValues explains an empty box.
    edPassword_ = Edit(group, "edPassword");
    edPassword_->setEchoMode(QLineEdit::Password);

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Label(group, "lblConfigureProxy", "Configure your proxy server:"));
    layout->addWidget(direct);
    layout->addWidget(system);
    layout->addWidget(custom);
    auto* server = new QGridLayout;
    server->setContentsMargins(20, 0, 0, 0);
    server->addWidget(lblAddress_, 0, 0);
    server->addWidget(edAddress_, 0, 1);
    server->addWidget(lblPort_, 0, 2);
    server->addWidget(edPort_, 0, 3);
    server->addWidget(cbBypassProxy_, 1, 0, 1, 4);
    server->addWidget(cbAuthenticateProxy_, 2, 0, 1, 4);
    layout->addLayout(server);
    auto* credentials = new QGridLayout;
    credentials->setContentsMargins(40, 0, 0, 0);
    credentials->addWidget(lblUsername_, 0, 0);
    credentials->addWidget(edUsername_, 0, 1);
    credentials->addWidget(lblPassword_, 1, 0);
    credentials->addWidget(edPassword_, 1, 1);
    layout->addLayout(credentials);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(group);
    pageLayout->addStretch();
    return page;
}

void TOptionsForm::showValues(const TOptionsValues& v) {
    // Every setter below emits a change signal; showing_ makes markChanged ignore them, so loading
    // does not enable Apply.
    showing_ = true;
    seMaxConnection_->setValue(v.maxConnection);
    cbDefaultRefresh_->setCurrentIndex(v.defaultRefresh);
    cbAutoDelete_->setChecked(v.autoDelete);
    seAutoArchiveTimeAmount_->setValue(v.autoArchiveAmount);
    cbAutoArchiveTimeSpan_->setCurrentIndex(v.autoArchiveUnit);
    cbIncludeUnread_->setChecked(v.includeUnread);
    cbIncludeFlagged_->setChecked(v.includeFlagged);
    cbRefreshComments_->setChecked(v.refreshComments);
    seRefreshCommentTimeAmount_->setValue(v.refreshCommentAmount);
    cbRefreshCommentTimeSpan_->setCurrentIndex(v.refreshCommentUnit);
    cbFlaggedComments_->setChecked(v.flaggedComments);
    sePacingMilliseconds_->setValue(v.pacingMilliseconds);

    cbUseOverView_->setChecked(v.useOverView);
    cbOnlyShowUnread_->setChecked(v.onlyShowUnread);
    seOverViewItems_->setValue(v.overViewItems);
    cbBrowsePermalink_->setChecked(v.browsePermalink);
    cbMarkItemAsRead_->setChecked(v.markAsReadOnSelection);
    seWaitSecondsBeforeMarkAsRead_->setValue(v.secondsWaitBeforeMarkAsRead);
    cbExpandOverView_->setChecked(v.expandOverView);
    cbExpandIndividual_->setChecked(v.expandIndividual);

    edHomeAddress_->setText(ToQ(v.homeAddress));
    searchEngines_->setEngines(v.searchEngines);
    cbNewBrowserWindow_->setChecked(v.newBrowserWindow);
    cbBlockPopup_->setChecked(v.blockPopup);
    cbRemoveUnsafeHtml_->setChecked(v.removeUnsafeHtml);

    cbCheckUpdates_->setChecked(v.checkUpdates);
    // A stored code with no radio button leaves the group unchecked; see Check.
    Check(tray_, v.showInSysTray);
    cbCheckDefault_->setChecked(v.checkDefault);
    cbUserLand_->setChecked(v.userLand);
    cbDesktopAlert_->setChecked(v.desktopAlert);
    chkPromptToOptimiseDatabase_->setChecked(v.promptToOptimise);
    edDatabaseOptimisation_->setValue(v.optimisationAmount);
    cbxDatabaseOptimisation_->setCurrentIndex(v.optimisationUnit);

    Check(buttons_, v.showButtons);

    Check(proxy_, v.proxyOption);
    edAddress_->setText(ToQ(v.proxyHost));
    edPort_->setText(ToQ(v.proxyPort));
    cbBypassProxy_->setChecked(v.bypassProxy);
    cbAuthenticateProxy_->setChecked(v.authenticateProxy);
    edUsername_->setText(ToQ(v.proxyUsername));
    edPassword_->setText(ToQ(v.proxyPassword));
    // The stored password is kept until a new one is typed; the empty box says why it is empty.
    edPassword_->setPlaceholderText(
        v.passwordUnreadable ? ToQ(std::string(kPasswordMustBeEnteredAgain)) : QString());
    // The tooltip repeats the placeholder, so the hint can still be read after typing begins.
    edPassword_->setToolTip(edPassword_->placeholderText());
    showing_ = false;

    // The enabling is computed once after all values are in place, and then Apply is disabled
    // because the screen matches the store.
    updateEnabling();
    btnApply_->setEnabled(false);
}

TOptionsValues TOptionsForm::currentValues() const {
    // Starting from loaded_ carries every field that has no control here, such as
    // passwordUnreadable, through to the write unchanged.
    TOptionsValues v = loaded_;
    v.maxConnection = seMaxConnection_->value();
    v.defaultRefresh = cbDefaultRefresh_->currentIndex();
    v.autoDelete = cbAutoDelete_->isChecked();
    v.autoArchiveAmount = seAutoArchiveTimeAmount_->value();
    v.autoArchiveUnit = cbAutoArchiveTimeSpan_->currentIndex();
    v.includeUnread = cbIncludeUnread_->isChecked();
    v.includeFlagged = cbIncludeFlagged_->isChecked();
    v.refreshComments = cbRefreshComments_->isChecked();
    v.refreshCommentAmount = seRefreshCommentTimeAmount_->value();
    v.refreshCommentUnit = cbRefreshCommentTimeSpan_->currentIndex();
    v.flaggedComments = cbFlaggedComments_->isChecked();
    // A slower pace written into the file by hand stays until the user picks another one here.
    const int pace = sePacingMilliseconds_->value();
    // A spin box clamps setValue to its maximum. With a maximum of 5000 and 9000 in the file, the
    // box shows 5000; pace equals min(9000, 5000), so the 9000 is kept. Only a different choice,
    // such as 4000, replaces it.
    if (pace != std::min(loaded_.pacingMilliseconds, sePacingMilliseconds_->maximum()))
        v.pacingMilliseconds = pace;

    v.useOverView = cbUseOverView_->isChecked();
    v.onlyShowUnread = cbOnlyShowUnread_->isChecked();
    v.overViewItems = seOverViewItems_->value();
    v.browsePermalink = cbBrowsePermalink_->isChecked();
    v.markAsReadOnSelection = cbMarkItemAsRead_->isChecked();
    v.secondsWaitBeforeMarkAsRead = seWaitSecondsBeforeMarkAsRead_->value();
    v.expandOverView = cbExpandOverView_->isChecked();
    v.expandIndividual = cbExpandIndividual_->isChecked();

    v.homeAddress = FromQ(edHomeAddress_->text());
    v.searchEngines = searchEngines_->engines();
    v.newBrowserWindow = cbNewBrowserWindow_->isChecked();
    v.blockPopup = cbBlockPopup_->isChecked();
    v.removeUnsafeHtml = cbRemoveUnsafeHtml_->isChecked();

    v.checkUpdates = cbCheckUpdates_->isChecked();
    // -1 means no radio is checked, for example after an unknown stored code, and the loaded value
    // is kept.
    v.showInSysTray = tray_->checkedId() >= 0 ? tray_->checkedId() : loaded_.showInSysTray;
    v.checkDefault = cbCheckDefault_->isChecked();
    v.userLand = cbUserLand_->isChecked();
    v.desktopAlert = cbDesktopAlert_->isChecked();
    v.promptToOptimise = chkPromptToOptimiseDatabase_->isChecked();
    v.optimisationAmount = edDatabaseOptimisation_->value();
    v.optimisationUnit = cbxDatabaseOptimisation_->currentIndex();

    v.showButtons = buttons_->checkedId() >= 0 ? buttons_->checkedId() : loaded_.showButtons;

    v.proxyOption = proxy_->checkedId() >= 0 ? proxy_->checkedId() : loaded_.proxyOption;
    v.proxyHost = FromQ(edAddress_->text());
    v.proxyPort = FromQ(edPort_->text());
    v.bypassProxy = cbBypassProxy_->isChecked();
    v.authenticateProxy = cbAuthenticateProxy_->isChecked();
    v.proxyUsername = FromQ(edUsername_->text());
    // An untouched empty password box is written as empty text.
    v.proxyPassword = FromQ(edPassword_->text());
    return v;
}

void TOptionsForm::updateEnabling() {
    // The enabling follows the controls as they stand, not the stored options, so checking a box
    // enables its row before Apply.
    const TOptionsEnabling e = OptionsEnabling(currentValues());
    auto enable = [](bool on, std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets)
            w->setEnabled(on);
    };
    // Each rule turns a whole row on or off together, labels included, so a label never looks
    // active beside a disabled field.
    enable(e.overView,
           {cbOnlyShowUnread_, lblDisplayMaximum_, seOverViewItems_, lblItemsInBrowser_});
    enable(e.markAsReadDelay, {lblWait_, seWaitSecondsBeforeMarkAsRead_, lblSecondsBeforeMarking_});
    enable(e.autoArchive,
           {seAutoArchiveTimeAmount_, cbAutoArchiveTimeSpan_, cbIncludeUnread_, cbIncludeFlagged_});
    enable(e.commentRefresh,
           {seRefreshCommentTimeAmount_, cbRefreshCommentTimeSpan_, cbFlaggedComments_});
    enable(e.proxyServer,
           {lblAddress_, edAddress_, lblPort_, edPort_, cbBypassProxy_, cbAuthenticateProxy_});
    enable(e.proxyCredentials, {lblUsername_, edUsername_, lblPassword_, edPassword_});
    enable(e.optimisation, {edDatabaseOptimisation_, cbxDatabaseOptimisation_});
}

void TOptionsForm::markChanged() {
    // Changes made by showValues are ignored; only user edits count.
    if (showing_)
        return;
    updateEnabling();
    btnApply_->setEnabled(true);
}

void TOptionsForm::showPage(int page) {
    // An out-of-range page leaves the current tab as it is.
    if (page >= 0 && page < pages_->count())
        pages_->setCurrentIndex(page);
}

int TOptionsForm::currentPage() const {
    return pages_->currentIndex();
}

std::string TOptionsForm::programPath() const {
    // The programPath hook replaces GetProgramPath both for the default-reader test and for the
    // registration.
    return hooks_.programPath ? hooks_.programPath() : GetProgramPath();
}

void TOptionsForm::showDefaultReaderState() {
    // Rechecked on each call; when the program is already the default, Make default is disabled.
    const bool isDefault = IsDefaultFeedHandler(programPath());
    lbBrontleDefault_->setText(
        QString::fromLatin1(isDefault ? kDefaultReaderYes : kDefaultReaderNo));
    btnMakeDefault_->setEnabled(!isDefault);
}

void TOptionsForm::makeDefault() {
    // Takes effect at once, without Apply. A desktop entry that cannot be written is reported
    // instead of claiming a registration that did not happen.
    runReportingErrors([this] { RegisterFeedHandler(programPath()); });
    // Runs whether or not registration threw, so the label shows what the system reports
    // afterwards.
    showDefaultReaderState();
}

namespace {

struct THostRun {
    bool ran = false; // started and ended with status 0
    // Standard output with surrounding white space trimmed; used as the message shown to the user.
    std::string out;
    std::string error; // why not, when it did not run
};

// Runs the browser host with one option, directly (never through a shell).
THostRun RunBrowserHost(const std::string& host, const QString& option) {
    QProcess process;
    // The option is passed as its own argument, with no shell between, so its text is never split
    // or interpreted.
    process.start(ToQ(host), {option});
    THostRun run;
    // Allows 5 seconds to start and 15 to finish; past either, the process is killed, given 1 more
    // second, and QProcess's error text becomes the reason.
    if (!(process.waitForStarted(5000) && process.waitForFinished(15000))) {
        process.kill();
        process.waitForFinished(1000);
        run.error = process.errorString().toStdString();
        return run;
    }
    run.out = process.readAllStandardOutput().trimmed().toStdString();
    const std::string err = process.readAllStandardError().trimmed().toStdString();
    // Success needs a normal exit with code 0; otherwise the trimmed standard error is the reason,
    // or a fixed message when it is empty.
    run.ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ran)
        run.error = err.empty() ? std::string("the browser host failed") : err;
    return run;
}

} // namespace

void TOptionsForm::registerBrowserHost() {
    // Without the hook, the host is "brontle-browser-host" appended directly to
    // GetProgramFolder().
    const std::string host = hooks_.browserHostPath ? hooks_.browserHostPath()
                                                    : GetProgramFolder() + "brontle-browser-host";
    // The user is told which files will be written, and where, before anything is.
    const THostRun listed = RunBrowserHost(host, QStringLiteral("--list"));
    if (!listed.ran) {
        inform("The browser connection could not be set up: " + listed.error);
        return;
    }
    // rfind with position 0 tests whether the output begins with this text; the rest of the output
    // is shown to the user.
    if (listed.out.rfind("Already registered", 0) == 0) {
        inform("The browsers can hand feeds to Brontle Reader already. " + listed.out);
        return;
    }
    // The --list output is shown in the question, and "No" stops before --install writes anything.
    if (!ask("To let Chromium, Chrome and Firefox hand feeds to Brontle Reader, these files will "
             "be written for you:\n\n" +
             listed.out + "\n\nWrite them?"))
        return;
    const THostRun installed = RunBrowserHost(host, QStringLiteral("--install"));
    if (!installed.ran) {
        inform("The browser connection could not be set up: " + installed.error);
        return;
    }
    // The install output, when there is any, follows the fixed message after a blank line.
    inform("The browsers can now hand feeds to Brontle Reader. Restart the browser for the "
           "change to take effect." +
           (installed.out.empty() ? std::string() : "\n\n" + installed.out));
}

bool TOptionsForm::ask(const std::string& question) {
    // With the hook set, no message box appears and the hook's answer is used as it stands.
    if (hooks_.ask)
        return hooks_.ask(question);
    return ShowPlainMessage(this, QMessageBox::Question, windowTitle(), ToQ(question),
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TOptionsForm::inform(const std::string& message) {
    // With the hook set, the message goes only to the hook.
    if (hooks_.inform)
        hooks_.inform(message);
    else
        ShowPlainMessage(this, QMessageBox::Information, windowTitle(), ToQ(message));
}

void TOptionsForm::resetAll() {
    // Counting and resetting both run inside runReportingErrors, so a store error is shown and
    // nothing more happens.
    runReportingErrors([this] {
        const int overridden = CountFeedRefreshOverrides();
        if (overridden == 0) {
            inform("Every feed already follows the default refresh frequency.");
            return;
        }
        // 1 gives "the one feed", 3 gives "the 3 feeds".
        const std::string feeds =
            overridden == 1 ? "the one feed" : "the " + std::to_string(overridden) + " feeds";
        if (!ask("Reset the refresh frequency of " + feeds +
                 " with a frequency of their own to the default?"))
            return;
        // The default is read from the stored options, not from the combo box, so an unapplied
        // change of the default is not used.
        ResetFeedRefreshOverrides(Options().GetDefaultRefresh());
    });
}

bool TOptionsForm::applyChanges() {
    // loaded_ is replaced only when ApplyOptionsValues returns without throwing, so a failed write
    // keeps the old base for currentValues.
    const bool ok = runReportingErrors([this] {
        const TOptionsValues values = currentValues();
        ApplyOptionsValues(Options(), values);
        loaded_ = values;
    });
    if (!ok)
        return false;
    applied_ = true;
    btnApply_->setEnabled(false);
    // An error from the applied hook is reported, but the write stands, true is returned, and OK
    // still closes.
    if (hooks_.applied)
        runReportingErrors(hooks_.applied);
    return true;
}

bool ShowOptionsDialog(QWidget* parent, int page, const TOptionsHooks& hooks) {
    TOptionsForm form(parent, hooks);
    form.showPage(page);
    form.exec();
    // Returns whether any Apply or OK succeeded, not how the dialog closed: an Apply followed by
    // Cancel still returns true.
    return form.applied();
}

} // namespace brontle
