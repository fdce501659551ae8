/*
 * Implements the "Weblog Accounts" wizard as three pages in a stacked widget: the account list,
 * the details of one account (server, custom API, images, now playing), and the choice among the
 * weblogs the server offers. Add or Change fills the details page. Next validates the server
 * fields and fetches the user's weblogs, and Finish saves the account and returns to the list.
 * editingId_, -1 for a new account, decides what the details page overwrites and whether posts are
 * fetched. treeChanged_ and lastSaved_ are handed back to the caller by the two entry points at
 * the end.
 */
#include "dialogs/FormWeblogAccounts.h"

#include "dialogs/BusyCursor.h"
#include "dialogs/PlainText.h"

#include "store/BRDatabase.h"
#include "store/BRTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brontle {

namespace {

// Password edits show masked characters; the object name lets each widget be found by name.
QLineEdit* NamedEdit(QWidget* parent, const char* name, bool password = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Every grid is read-only with single whole-row selection; the caller hides the id column that
// each grid carries last.
QTableWidget* NamedGrid(QWidget* parent, const char* name, const QStringList& columns) {
    auto* grid = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(columns);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Writes one item per cell, starting at column 0; the row must already exist through setRowCount.
void SetRow(QTableWidget* grid, int row, const std::vector<std::string>& cells) {
    for (std::size_t column = 0; column < cells.size(); ++column)
        grid->setItem(row, static_cast<int>(column), new QTableWidgetItem(ToQ(cells[column])));
}

std::string Trimmed(const QLineEdit* edit) {
    return FromQ(edit->text().trimmed());
}

void ShowNotice(QWidget* parent, const std::string& caption, const std::string& text) {
    ShowPlainMessage(parent, QMessageBox::Information, ToQ(caption), ToQ(text));
}

// The default removeAccount hook reports success whenever DeleteNodes returns, and anything
// DeleteNodes throws reaches the runReportingErrors in onRemove.
bool MoveToDeletedItems(QWidget*, int accountId) {
    // Without the window, an account is only ever moved to "Deleted Items", never destroyed.
    DeleteNodes({accountId}, [](const std::string&) { return false; });
    return true;
}

} // namespace

// services_ is loaded once and feeds both the type list and each type's presets; notice_ shows the
// information messages.
TWeblogAccountsForm::TWeblogAccountsForm(QWidget* parent, TWeblogAccountsHooks hooks)
    : TBRDialog(parent), hooks_(std::move(hooks)), services_(TWeblogServices::LoadDefault()),
      notice_(ShowNotice) {
    setObjectName(QStringLiteral("WeblogAccountsForm"));
    setWindowTitle(QStringLiteral("Weblog Accounts"));
    if (!hooks_.removeAccount)
        hooks_.removeAccount = MoveToDeletedItems;

    lblSubtitle_ = new QLabel(this);
    lblSubtitle_->setObjectName(QStringLiteral("lblSubtitle"));
    QFont bold = lblSubtitle_->font();
    bold.setBold(true);
    lblSubtitle_->setFont(bold);
    pages_ = new QStackedWidget(this);
    // All three pages are built before anything else, since showPage reads sePostCount_ from the
    // last page and the type combo is created in the details page.
    buildAccountsPage();
    buildDetailsPage();
    buildWeblogsPage();

    btnBack_ = NamedButton(this, "btnBack", "< &Back");
    btnNext_ = NamedButton(this, "btnNext", "&Next >");
    btnFinish_ = NamedButton(this, "btnFinish", "&Finish");
    btnClose_ = NamedButton(this, "btnClose", "Close");
    connect(btnBack_, &QPushButton::clicked, this, [this] {
        // Back steps from the weblog choice to the details, and from the details to the list.
        showPage(currentPage() == pgWeblogs ? pgDetails : pgAccounts);
        // Passwords are cleared only on a return to the list, so a step back from the weblogs
        // keeps them.
        if (currentPage() == pgAccounts)
            clearPasswords();
    });
    connect(btnNext_, &QPushButton::clicked, this, &TWeblogAccountsForm::onNext);
    connect(btnFinish_, &QPushButton::clicked, this, &TWeblogAccountsForm::onFinish);
    // Close rejects; the entry points report treeChanged() whatever exec returns.
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack_);
    buttons->addWidget(btnNext_);
    buttons->addWidget(btnFinish_);
    buttons->addWidget(btnClose_);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblSubtitle_);
    main->addWidget(pages_, 1);
    main->addLayout(buttons);
    setMinimumSize(560, 440);

    // Filled once here; a stored type missing from this list is handled in changeAccount and
    // setupFromPages.
    for (const std::string& type : WeblogTypeEntries(services_))
        cbWeblogType_->addItem(ToQ(type));
    refreshAccounts();
    showPage(pgAccounts);
}

// --- Pages ------------------------------------------------------------------------------------

void TWeblogAccountsForm::buildAccountsPage() {
    auto* page = new QWidget(pages_);
    grdAccounts_ = NamedGrid(page, "grdAccounts", {"Title", "Url", "Id"});
    // The hidden Id column is what selectedAccountId reads.
    grdAccounts_->setColumnHidden(2, true);
    btnAdd_ = NamedButton(page, "btnAdd", "&Add");
    btnChange_ = NamedButton(page, "btnChange", "&Change");
    btnRemove_ = NamedButton(page, "btnRemove", "&Remove");
    btnSetDefault_ = NamedButton(page, "btnSetDefault", "Set as &Default");
    connect(btnAdd_, &QPushButton::clicked, this, &TWeblogAccountsForm::onAdd);
    connect(btnChange_, &QPushButton::clicked, this, &TWeblogAccountsForm::onChange);
    connect(btnRemove_, &QPushButton::clicked, this, &TWeblogAccountsForm::onRemove);
    connect(btnSetDefault_, &QPushButton::clicked, this, &TWeblogAccountsForm::onSetDefault);
    // A double click does the same as Change.
    connect(grdAccounts_, &QTableWidget::cellDoubleClicked, this, &TWeblogAccountsForm::onChange);

    auto* side = new QVBoxLayout;
    side->addWidget(btnAdd_);
    side->addWidget(btnChange_);
    side->addWidget(btnRemove_);
    side->addWidget(btnSetDefault_);
    side->addStretch();
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(grdAccounts_, 1);
    layout->addLayout(side);
    pages_->addWidget(page);
}

void TWeblogAccountsForm::buildDetailsPage() {
    auto* page = new QWidget(pages_);
    cbWeblogType_ = new QComboBox(page);
    cbWeblogType_->setObjectName(QStringLiteral("cbWeblogType"));
    // activated fires only on a user's choice, so setCurrentIndex in onAdd and changeAccount
    // applies no presets by itself; both call chooseWeblogType directly.
    connect(cbWeblogType_, &QComboBox::activated, this, &TWeblogAccountsForm::chooseWeblogType);
    auto* typeRow = new QFormLayout;
    typeRow->addRow(QStringLiteral("Weblog &type:"), cbWeblogType_);

    tabsDetails_ = new QTabWidget(page);
    tabsDetails_->setObjectName(QStringLiteral("tabsDetails"));

    auto* server = new QWidget(tabsDetails_);
    server->setObjectName(QStringLiteral("tabServer"));
    edHost_ = NamedEdit(server, "edHost");
    edPort_ = NamedEdit(server, "edPort");
    edRpcPath_ = NamedEdit(server, "edRpcPath");
    edUsername_ = NamedEdit(server, "edUsername");
    edPassword_ = NamedEdit(server, "edPassword", true);
    lblPlainHttp_ = new QLabel(ToQ(kPlainHttpWarning), server);
    lblPlainHttp_->setObjectName(QStringLiteral("lblPlainHttp"));
    lblPlainHttp_->setWordWrap(true);
    connect(edHost_, &QLineEdit::textChanged, this, &TWeblogAccountsForm::updatePlainHttpWarning);
    // Runs when the host field loses focus or Enter is pressed, and splits a pasted full address
    // into host, port and path.
    connect(edHost_, &QLineEdit::editingFinished, this, &TWeblogAccountsForm::splitPastedHost);
    connect(edPort_, &QLineEdit::textChanged, this, &TWeblogAccountsForm::updatePlainHttpWarning);
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(QStringLiteral("&Host:"), edHost_);
    serverForm->addRow(QStringLiteral("P&ort:"), edPort_);
    serverForm->addRow(QStringLiteral("RPC &path:"), edRpcPath_);
    serverForm->addRow(QStringLiteral("&User name:"), edUsername_);
    serverForm->addRow(QStringLiteral("Pass&word:"), edPassword_);
    serverForm->addRow(lblPlainHttp_);
    tabsDetails_->addTab(server, QStringLiteral("Server"));

    tabCustomApi_ = new QWidget(tabsDetails_);
    tabCustomApi_->setObjectName(QStringLiteral("tabCustomApi"));
    // The three custom API combos offer the same captions and are read back by caption text.
    auto customCombo = [this](const char* name) {
        auto* combo = new QComboBox(tabCustomApi_);
        combo->setObjectName(QString::fromLatin1(name));
        for (const std::string& caption : CustomApiCaptions())
            combo->addItem(ToQ(caption));
        return combo;
    };
    cbPostApi_ = customCombo("cbPostApi");
    cbGetPostsApi_ = customCombo("cbGetPostsApi");
    cbGetCategoriesApi_ = customCombo("cbGetCategoriesApi");
    auto* customForm = new QFormLayout(tabCustomApi_);
    customForm->addRow(QStringLiteral("Posting:"), cbPostApi_);
    customForm->addRow(QStringLiteral("Getting posts:"), cbGetPostsApi_);
    customForm->addRow(QStringLiteral("Getting categories:"), cbGetCategoriesApi_);
    tabsDetails_->addTab(tabCustomApi_, QStringLiteral("Custom API"));

    auto* images = new QWidget(tabsDetails_);
    cbImageUpload_ = new QComboBox(images);
    cbImageUpload_->setObjectName(QStringLiteral("cbImageUpload"));
    // The upload modes are added in this order, but elsewhere they are chosen and read by caption
    // text, not by index.
    for (int type : {iutNone, iutFtp, iutMetaWeblog})
        cbImageUpload_->addItem(ToQ(UploadModeCaption(type)));
    connect(cbImageUpload_, &QComboBox::currentIndexChanged, this,
            &TWeblogAccountsForm::chooseUploadMode);
    pnlFtp_ = new QGroupBox(QStringLiteral("FTP"), images);
    pnlFtp_->setObjectName(QStringLiteral("pnlFtp"));
    edFtpHost_ = NamedEdit(pnlFtp_, "edFtpHost");
    edFtpPort_ = NamedEdit(pnlFtp_, "edFtpPort");
    edFtpUser_ = NamedEdit(pnlFtp_, "edFtpUser");
    edFtpPassword_ = NamedEdit(pnlFtp_, "edFtpPassword", true);
    edFtpRemoteDirectory_ = NamedEdit(pnlFtp_, "edFtpRemoteDirectory");
    edFtpBaseUrl_ = NamedEdit(pnlFtp_, "edFtpBaseUrl");
    auto* ftpForm = new QFormLayout(pnlFtp_);
    ftpForm->addRow(QStringLiteral("Host:"), edFtpHost_);
    ftpForm->addRow(QStringLiteral("Port:"), edFtpPort_);
    ftpForm->addRow(QStringLiteral("User name:"), edFtpUser_);
    ftpForm->addRow(QStringLiteral("Password:"), edFtpPassword_);
    ftpForm->addRow(QStringLiteral("Remote directory:"), edFtpRemoteDirectory_);
    ftpForm->addRow(QStringLiteral("Base URL:"), edFtpBaseUrl_);
    auto* imagesLayout = new QFormLayout(images);
    imagesLayout->addRow(QStringLiteral("Upload pictures:"), cbImageUpload_);
    imagesLayout->addRow(pnlFtp_);
    tabsDetails_->addTab(images, QStringLiteral("Images"));

    auto* nowPlaying = new QWidget(tabsDetails_);
    edTemplate_ = new QPlainTextEdit(nowPlaying);
    edTemplate_->setObjectName(QStringLiteral("edTemplate"));
    cbAppendTemplate_ =
        new QCheckBox(QStringLiteral("Append to every new post automatically"), nowPlaying);
    cbAppendTemplate_->setObjectName(QStringLiteral("cbAppendTemplate"));
    auto* nowPlayingLayout = new QVBoxLayout(nowPlaying);
    // No parent is given; adding the label to the layout reparents it to the tab.
    nowPlayingLayout->addWidget(new QLabel(QStringLiteral("Currently listening template:")));
    nowPlayingLayout->addWidget(edTemplate_, 1);
    nowPlayingLayout->addWidget(new QLabel(ToQ(kNowPlayingPlaceholders)));
    nowPlayingLayout->addWidget(cbAppendTemplate_);
    tabsDetails_->addTab(nowPlaying, QStringLiteral("Now Playing"));

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(typeRow);
    layout->addWidget(tabsDetails_, 1);
    pages_->addWidget(page);
}

void TWeblogAccountsForm::buildWeblogsPage() {
    auto* page = new QWidget(pages_);
    grdWeblogs_ = NamedGrid(page, "grdWeblogs", {"Name", "Type", "Address", "Id"});
    grdWeblogs_->setColumnHidden(3, true);
    sePostCount_ = new QSpinBox(page);
    sePostCount_->setObjectName(QStringLiteral("sePostCount"));
    sePostCount_->setRange(0, kMaxPostsToFetch);
    sePostCount_->setValue(10);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Get the last"), page));
    countRow->addWidget(sePostCount_);
    countRow->addWidget(new QLabel(QStringLiteral("posts from the server"), page));
    countRow->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(grdWeblogs_, 1);
    layout->addLayout(countRow);
    pages_->addWidget(page);
}

// The cast relies on the Page values matching the order in which the pages were added: accounts,
// details, weblogs.
TWeblogAccountsForm::Page TWeblogAccountsForm::currentPage() const {
    return static_cast<Page>(pages_->currentIndex());
}

void TWeblogAccountsForm::showPage(Page page) {
    pages_->setCurrentIndex(page);
    // Indexed by Page, in that same order.
    static constexpr const char* kSubtitles[] = {kAccountListSubtitle, kAccountDetailsSubtitle,
                                                 kWeblogChoiceSubtitle};
    lblSubtitle_->setText(ToQ(kSubtitles[page]));
    // Back is off on the list, Next is on only for the details, and Finish only for the weblog
    // choice.
    btnBack_->setEnabled(page != pgAccounts);
    btnNext_->setEnabled(page == pgDetails);
    btnFinish_->setEnabled(page == pgWeblogs);
    // Only a new account fetches its posts.
    sePostCount_->setEnabled(editingId_ < 0);
}

// --- The account list -------------------------------------------------------------------------

void TWeblogAccountsForm::refreshAccounts() {
    // The current selection is read before the rows are rewritten.
    const int keep = selectedAccountId();
    std::vector<TWeblogAccountRow> rows;
    // If listing fails, the error is shown and the grid is emptied.
    runReportingErrors([&] { rows = ListWeblogAccounts(); });
    grdAccounts_->setRowCount(static_cast<int>(rows.size()));
    // The first row is the fallback, and the last row matching the kept selection or the last
    // saved account wins. Example: keep 4, lastSaved_ 9, and rows with ids 2, 4, 9 select the row
    // of 9.
    int select = rows.empty() ? -1 : 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // The default account's title carries kDefaultSuffix, and the id goes into the hidden
        // column.
        SetRow(grdAccounts_, static_cast<int>(i),
               {row.title + (row.defaultAccount ? kDefaultSuffix : ""), row.uri,
                std::to_string(row.id)});
        if (row.id == keep || row.id == lastSaved_)
            select = static_cast<int>(i);
    }
    if (select >= 0)
        grdAccounts_->selectRow(select);
    updateAccountButtons();
}

int TWeblogAccountsForm::selectedAccountId() const {
    const int row = grdAccounts_->currentRow();
    // Returns -1 when no row is current or the row lacks its id cell.
    if (row < 0 || grdAccounts_->item(row, 2) == nullptr)
        return -1;
    return grdAccounts_->item(row, 2)->text().toInt();
}

void TWeblogAccountsForm::updateAccountButtons() {
    // Enabled whenever the list is non-empty; the handlers themselves skip a missing selection.
    const bool any = grdAccounts_->rowCount() > 0;
    btnChange_->setEnabled(any);
    btnRemove_->setEnabled(any);
    btnSetDefault_->setEnabled(any);
}

void TWeblogAccountsForm::onAdd() {
    // Set first, because fillDetails and showPage both read editingId_.
    editingId_ = -1;
    loadedType_.clear();
    TWeblogAccountSetup blank;
    blank.currentlyListeningTemplate = DefaultNowPlayingTemplate();
    // With editingId_ at -1, fillDetails leaves host, port, RPC path and upload mode alone, so the
    // preset applied next supplies them.
    fillDetails(blank);
    // A new account starts on the first weblog type, with its presets.
    cbWeblogType_->setCurrentIndex(0);
    chooseWeblogType(0);
    showPage(pgDetails);
}

void TWeblogAccountsForm::onChange() {
    const int id = selectedAccountId();
    if (id >= 0)
        changeAccount(id);
}

bool TWeblogAccountsForm::changeAccount(int accountId) {
    std::optional<TWeblogAccountSetup> setup;
    // A failed load is reported and leaves editingId_ and the pages unchanged.
    if (!runReportingErrors([&] { setup = LoadWeblogAccountSetup(accountId); }) || !setup)
        return false;
    editingId_ = accountId;
    loadedType_ = setup->weblogTypeId;
    // The type is chosen as if clicked (its presets first), then the account's own values.
    const int index = cbWeblogType_->findText(ToQ(setup->weblogTypeId),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when the stored type is no longer offered, which clears the combo's
    // selection; setupFromPages then falls back on loadedType_.
    cbWeblogType_->setCurrentIndex(index);
    // With a preset, chooseWeblogType applies it. Without one, the endpoint fields are made
    // editable, since fillDetails writes the stored values into them.
    if (index >= 0)
        chooseWeblogType(index);
    else
        for (QLineEdit* edit : {edHost_, edPort_, edRpcPath_})
            edit->setEnabled(true);
    // Runs after the preset, so the account's own host, port, path and upload mode overwrite it.
    fillDetails(*setup);
    showPage(pgDetails);
    return true;
}

void TWeblogAccountsForm::onRemove() {
    const int id = selectedAccountId();
    if (id < 0)
        return;
    bool removed = false;
    // treeChanged_ is set only when the hook reports a removal; the list is refreshed either way.
    runReportingErrors([&] { removed = hooks_.removeAccount(this, id); });
    if (removed)
        treeChanged_ = true;
    refreshAccounts();
}

void TWeblogAccountsForm::onSetDefault() {
    const int id = selectedAccountId();
    if (id < 0)
        return;
    // The tree counts as changed only when setting the default ran without error.
    if (runReportingErrors([&] { SetDefaultWeblogAccount(id); }))
        treeChanged_ = true;
    refreshAccounts();
}

// --- The details ------------------------------------------------------------------------------

void TWeblogAccountsForm::fillDetails(const TWeblogAccountSetup& setup) {
    tabsDetails_->setCurrentIndex(0);
    // The Custom API tab is shown only for the custom weblog type.
    const bool custom = setup.weblogTypeId == kCustomWeblogType;
    tabsDetails_->setTabVisible(tabsDetails_->indexOf(tabCustomApi_), custom);
    // Only an existing account overwrites the endpoint; a new one keeps the preset that
    // chooseWeblogType writes.
    if (editingId_ >= 0) {
        edHost_->setText(ToQ(setup.server.host));
        edPort_->setText(QString::number(setup.server.port));
        edRpcPath_->setText(ToQ(setup.server.rpcPath));
    }
    edUsername_->setText(ToQ(setup.server.userName));
    edPassword_->setText(ToQ(setup.server.password));
    cbPostApi_->setCurrentText(ToQ(CustomApiCaption(setup.customPostApi)));
    cbGetPostsApi_->setCurrentText(ToQ(CustomApiCaption(setup.customGetPostsApi)));
    cbGetCategoriesApi_->setCurrentText(ToQ(CustomApiCaption(setup.customGetCategoriesApi)));
    if (editingId_ >= 0)
        cbImageUpload_->setCurrentText(ToQ(UploadModeCaption(setup.imageUploadType)));
    edFtpHost_->setText(ToQ(setup.ftpHost));
    // The port is written as a number, so a port of 0 shows as "0".
    edFtpPort_->setText(QString::number(setup.ftpPort));
    edFtpUser_->setText(ToQ(setup.ftpUser));
    edFtpPassword_->setText(ToQ(setup.ftpPassword));
    edFtpRemoteDirectory_->setText(ToQ(setup.ftpRemoteDirectory));
    edFtpBaseUrl_->setText(ToQ(setup.ftpBaseUrl));
    edTemplate_->setPlainText(ToQ(setup.currentlyListeningTemplate));
    cbAppendTemplate_->setChecked(setup.appendCurrentlyListeningTemplate);
    // Both follow the values just written: the FTP panel and the plain-HTTP warning.
    chooseUploadMode();
    updatePlainHttpWarning();
}

void TWeblogAccountsForm::chooseWeblogType(int index) {
    // -1 comes from an unmatched findText and is ignored.
    if (index < 0)
        return;
    // The preset is looked up by the item's text, not by its index.
    const TWeblogTypePreset preset =
        PresetOfWeblogType(services_, FromQ(cbWeblogType_->itemText(index)));
    tabsDetails_->setTabVisible(tabsDetails_->indexOf(tabCustomApi_), preset.custom);
    edHost_->setText(ToQ(preset.host));
    edPort_->setText(ToQ(preset.port));
    edRpcPath_->setText(ToQ(preset.rpcPath));
    // Whether the endpoint can be edited is up to the preset.
    for (QLineEdit* edit : {edHost_, edPort_, edRpcPath_})
        edit->setEnabled(preset.endpointEditable);
    // A custom type keeps whatever upload mode is already selected.
    if (!preset.custom)
        cbImageUpload_->setCurrentText(ToQ(UploadModeCaption(preset.imageUploadType)));
    chooseUploadMode();
}

void TWeblogAccountsForm::chooseUploadMode() {
    // The FTP panel is shown only for the FTP mode.
    pnlFtp_->setVisible(UploadTypeOfCaption(FromQ(cbImageUpload_->currentText())) == iutFtp);
}

void TWeblogAccountsForm::updatePlainHttpWarning() {
    // A bare host is reached over plain HTTP as much as one written with "http://", except on
    // the TLS port, where it speaks https.
    bool portKnown = false;
    // A port that is not a number leaves portKnown false, and the host is then judged on its own.
    const int port = edPort_->text().trimmed().toInt(&portKnown);
    const std::string host = Trimmed(edHost_);
    lblPlainHttp_->setVisible(
        !TXmlRpcEndpoint{portKnown ? HostForPort(host, port) : host, 80, ""}.IsSecure());
}

void TWeblogAccountsForm::splitPastedHost() {
    TWeblogServerFields fields;
    fields.host = Trimmed(edHost_);
    // A port that cannot be parsed reads as 0.
    fields.port = edPort_->text().trimmed().toInt();
    fields.rpcPath = Trimmed(edRpcPath_);
    try {
        fields = SplitPastedServerAddress(fields);
    } catch (const EWeblogError&) {
        return; // Next says what the field wants
    }
    edHost_->setText(ToQ(fields.host));
    // A split that found no port leaves the port field as typed.
    if (fields.port > 0)
        edPort_->setText(QString::number(fields.port));
    edRpcPath_->setText(ToQ(fields.rpcPath));
}

void TWeblogAccountsForm::clearPasswords() {
    // Called on a return to the list and after Finish, so no password stays behind in the hidden
    // pages.
    edPassword_->clear();
    edFtpPassword_->clear();
}

TWeblogServerFields TWeblogAccountsForm::serverFields() const {
    TWeblogServerFields fields;
    fields.host = Trimmed(edHost_);
    // ParsePortField may throw for a bad port, so callers run this inside runReportingErrors.
    fields.port = ParsePortField(Trimmed(edPort_), "port");
    fields.rpcPath = Trimmed(edRpcPath_);
    // User name and password are taken untrimmed.
    fields.userName = FromQ(edUsername_->text());
    fields.password = FromQ(edPassword_->text());
    return NormaliseServerFields(fields);
}

void TWeblogAccountsForm::onNext() {
    TBlogDetails blogs;
    const bool asked = runReportingErrors([&] {
        // An "http://" address on the TLS port is refused here, before anything is sent.
        TWeblogServerFields fields = serverFields();
        // The scheme of a plain address is dropped from the field itself, as the user sees.
        if (edHost_->text().startsWith(QStringLiteral("http://")))
            edHost_->setText(edHost_->text().mid(7));
        TBusyCursor wait;
        blogs = FetchUsersBlogs(fields, hooks_.limits);
    });
    if (!asked)
        return;
    // A server that answers with no weblogs leaves the user on the details page with a notice.
    if (blogs.empty()) {
        notice_(this, kWeblogNotAvailableCaption, kNoWeblogsText);
        return;
    }
    weblogs_ = std::move(blogs);
    grdWeblogs_->setRowCount(static_cast<int>(weblogs_.size()));
    // Every row gets the current weblog type as its Type; the blog id goes into the hidden column.
    for (std::size_t i = 0; i < weblogs_.size(); ++i)
        SetRow(grdWeblogs_, static_cast<int>(i),
               {weblogs_[i].BlogName, FromQ(cbWeblogType_->currentText()), weblogs_[i].Url,
                weblogs_[i].BlogId});
    // The first weblog is preselected, so Finish has a row to read.
    grdWeblogs_->selectRow(0);
    showPage(pgWeblogs);
}

// --- The weblog choice ------------------------------------------------------------------------

TWeblogAccountSetup TWeblogAccountsForm::setupFromPages() const {
    TWeblogAccountSetup setup;
    setup.existingId = editingId_;
    setup.server = serverFields();
    // With no current row the first weblog is used; an empty list leaves setup.blog at its
    // default.
    const int row = std::max(0, grdWeblogs_->currentRow());
    if (static_cast<std::size_t>(row) < weblogs_.size())
        setup.blog = weblogs_[static_cast<std::size_t>(row)];
    // An account whose type "cms.ini" no longer offers keeps the type it has.
    setup.weblogTypeId =
        cbWeblogType_->currentIndex() >= 0 ? FromQ(cbWeblogType_->currentText()) : loadedType_;
    // Custom API names are stored only for the custom type, and FTP details only when FTP upload
    // is chosen.
    if (setup.weblogTypeId == kCustomWeblogType) {
        setup.customPostApi = CustomApiName(FromQ(cbPostApi_->currentText()));
        setup.customGetPostsApi = CustomApiName(FromQ(cbGetPostsApi_->currentText()));
        setup.customGetCategoriesApi = CustomApiName(FromQ(cbGetCategoriesApi_->currentText()));
    }
    setup.imageUploadType = UploadTypeOfCaption(FromQ(cbImageUpload_->currentText()));
    if (setup.imageUploadType == iutFtp) {
        setup.ftpHost = Trimmed(edFtpHost_);
        setup.ftpPort = ParsePortField(Trimmed(edFtpPort_), "FTP port");
        setup.ftpUser = FromQ(edFtpUser_->text());
        setup.ftpPassword = FromQ(edFtpPassword_->text());
        setup.ftpRemoteDirectory = Trimmed(edFtpRemoteDirectory_);
        setup.ftpBaseUrl = Trimmed(edFtpBaseUrl_);
    }
    setup.currentlyListeningTemplate = FromQ(edTemplate_->toPlainText());
    setup.appendCurrentlyListeningTemplate = cbAppendTemplate_->isChecked();
    // Read even when editing; showPage only disables the box then.
    setup.postsToFetch = sePostCount_->value();
    return setup;
}

namespace {

// Collects the ids of all stored accounts; onFinish uses them to find an account that a failed
// save has already added.
std::vector<int> StoredAccountIds() {
    std::vector<int> ids;
    for (const auto& row : ListWeblogAccounts())
        ids.push_back(row.id);
    return ids;
}

} // namespace

void TWeblogAccountsForm::onFinish() {
    TWeblogAccountSetup setup;
    std::vector<int> before;
    // Bad fields or a failed listing are reported here, and nothing is saved.
    if (!runReportingErrors([&] {
            setup = setupFromPages();
            before = StoredAccountIds();
        }))
        return;
    std::string fetchFault;
    int saved = -1;
    const bool stored = runReportingErrors([&] {
        TBusyCursor wait;
        // SaveWeblogAccount fills fetchFault; a non-empty value after a successful save is
        // reported below.
        saved = SaveWeblogAccount(setup, fetchFault, hooks_.limits);
    });
    if (!stored && editingId_ < 0) {
        // A new account is stored before its posts are fetched: a connection lost then leaves
        // it in the list, and Finish must not add it a second time.
        std::vector<int> after;
        runReportingErrors([&] { after = StoredAccountIds(); });
        // Example: before {3, 7} and after {3, 7, 9} make saved 9; when several ids are new, the
        // last one is taken.
        for (int id : after)
            if (std::find(before.begin(), before.end(), id) == before.end())
                saved = id;
    }
    if (saved < 0)
        return; // nothing was stored: the pages keep what the user typed
    treeChanged_ = true;
    lastSaved_ = saved;
    // Thrown into runReportingErrors only so that it is shown as an error; the save stands, and
    // the wizard still returns to the list.
    if (stored && !fetchFault.empty())
        runReportingErrors([&] { throw EWeblogError(fetchFault); });
    // Back to the new-account state and the list, where lastSaved_ selects the saved account.
    editingId_ = -1;
    clearPasswords();
    refreshAccounts();
    showPage(pgAccounts);
}

// --- Entry points -----------------------------------------------------------------------------

bool ShowWeblogAccountsDialog(QWidget* parent, const TWeblogAccountsHooks& hooks,
                              int* lastSavedAccount) {
    TWeblogAccountsForm form(parent, hooks);
    // The exec result is ignored; only treeChanged() and lastSavedAccount() are reported.
    form.exec();
    if (lastSavedAccount)
        *lastSavedAccount = form.lastSavedAccount();
    return form.treeChanged();
}

bool ShowWeblogAccountProperties(QWidget* parent, int accountId, const TWeblogAccountsHooks& hooks,
                                 int* lastSavedAccount) {
    TWeblogAccountsForm form(parent, hooks);
    // If the account cannot be loaded, the dialog opens on the account list instead.
    form.changeAccount(accountId);
    form.exec();
    if (lastSavedAccount)
        *lastSavedAccount = form.lastSavedAccount();
    return form.treeChanged();
}

} // namespace brontle
