/*
 * Builds and runs the Feed Properties dialog, which has five tab pages over one feed row.
 * TFeedPropertiesPresenter loads the row and turns it into a TFeedPropertiesValues. The form
 * writes those values into its controls and enables Apply when the user edits a control. On Apply
 * or OK, the form reads the controls back and passes them to the presenter's apply, which checks a
 * changed address, copies the fields into the row, saves it and returns the new "Next refresh at:"
 * text. ShowFeedPropertiesDialog calls loadFeed before exec; apply throws if the row was never
 * loaded. The caller gets the saved title, address and display option only after a save succeeded.
 */
#include "dialogs/FormFeedProperties.h"

#include "common/BRUri.h"
#include "dialogs/FormOptions.h"
#include "dialogs/OpenOutside.h"
#include "platform/BRSecrets.h"
#include "settings/BROptions.h"
#include "store/BRItemQueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace brontle {

namespace {

// One "Default" entry plus one entry per interval name. load uses this count to turn a stored
// override outside the combo's range into the default entry.
constexpr int kEntryCount = static_cast<int>(kRefreshIntervalNames.size()) + 1;

// Maps the divisor from TimeSpanDisplayDivisor to a unit: 1 gives days, 7 gives weeks, and any
// other divisor gives months.
int UnitOfDivisor(int divisor) {
    switch (divisor) {
    case 1:
        return kTimeSpanDays;
    case 7:
        return kTimeSpanWeeks;
    default:
        return kTimeSpanMonths;
    }
}

} // namespace

// Only three pages have their own topic. General, Statistics and any out-of-range index all fall
// back to "feed properties".
std::string FeedPropertiesHelpTopic(int page) {
    switch (page) {
    case fppAuthentication:
        return "authentication";
    case fppComments:
        return "comments";
    case fppRefresh:
        return "feed refresh frequency";
    default:
        return "feed properties";
    }
}

// Entry 0 names the default interval only when defaultRefresh is a valid index into
// kRefreshIntervalNames; a negative or too large value gives plain "Default". The interval names
// follow, so entry i+1 shows name i.
std::vector<std::string> RefreshFrequencyEntries(int defaultRefresh) {
    std::vector<std::string> entries;
    if (defaultRefresh >= 0 && defaultRefresh < static_cast<int>(kRefreshIntervalNames.size()))
        entries.push_back("Default (" +
                          std::string(kRefreshIntervalNames[static_cast<size_t>(defaultRefresh)]) +
                          ")");
    else
        entries.emplace_back("Default");
    for (std::string_view name : kRefreshIntervalNames)
        entries.emplace_back(name);
    return entries;
}

// Entries after the first are already interval codes. The default entry becomes defaultRefresh +
// 1, which moves the default's name index into entry numbering; a default of 3 gives code 4, the
// entry that shows name 3.
int RefreshCodeOfEntry(int entry, int defaultRefresh) {
    return entry == kRefreshDefault ? defaultRefresh + 1 : entry;
}

// Shows "Never" in two cases: the feed's own override is the never entry, or it follows the
// default and the default is never. Otherwise the stored nextUpdate is formatted as it is.
std::string NextRefreshText(const TBRFeed& feed, int defaultRefresh) {
    if (feed.refreshOverride == kRefreshNever ||
        (feed.refreshOverride == kRefreshDefault && defaultRefresh == kRefreshIntervalNever))
        return kNeverText;
    return DialogDateTimeText(feed.nextUpdate);
}

// Integer division by the display divisor. If the divisor for 14 days is 7, the controls show an
// amount of 2 and the unit weeks.
TimeSpanAmount CommentThresholdControls(int days) {
    const int divisor = TimeSpanDisplayDivisor(days);
    return {days / divisor, UnitOfDivisor(divisor)};
}

// The amount, unit and flagged controls are enabled only for croRefreshWithin, and Default
// Settings only for croUseDefault. croDoNotRefresh, or any other value, disables all four.
TCommentControlsEnabling CommentControlsEnabling(int commentOption) {
    TCommentControlsEnabling e;
    const bool within = commentOption == croRefreshWithin;
    e.amount = within;
    e.unit = within;
    e.flagged = within;
    e.defaultSettings = commentOption == croUseDefault;
    return e;
}

// --- TFeedPropertiesPresenter --------------------------------------------------------------------

void TFeedPropertiesPresenter::load(int nodeId, int unreadCount, const ItemCounter& countItems) {
    // loaded_ records whether Load succeeded, and apply refuses to save without it. The values
    // below are taken from feed_ either way.
    feed_.id = nodeId;
    loaded_ = feed_.Load();
    const int defaultRefresh = Options().GetDefaultRefresh();

    TFeedPropertiesValues v;
    v.title = feed_.GetDisplayTitle();
    v.url = feed_.uri;
    v.homePage = feed_.homePage;
    v.description = feed_.description;

    v.commentOption = feed_.commentOptions;
    // Converts the stored days back into the amount and unit the spin box and combo show.
    const TimeSpanAmount threshold = CommentThresholdControls(feed_.commentThresholdDays);
    v.commentAmount = threshold.amount;
    v.commentUnit = threshold.unit;
    v.alwaysRefreshFlagged = feed_.alwaysCheckFlagged;

    // The read count is derived rather than counted: 40 items with a tree unread figure of 12
    // shows 28.
    v.totalItems = countItems ? countItems(nodeId) : CountFeedItems(nodeId);
    v.totalReadItems = v.totalItems - unreadCount;

    v.lastRefreshed = DialogDateTimeText(feed_.lastChecked);
    v.nextRefresh = NextRefreshText(feed_, defaultRefresh);
    v.errorsFound = feed_.errorMessage;
    // An override outside the list (a damaged row) reads as the default.
    v.refreshIndex = feed_.refreshOverride >= 0 && feed_.refreshOverride < kEntryCount
                         ? feed_.refreshOverride
                         : kRefreshDefault;

    // passwordUnreadable is carried through so that showValues can explain an empty password box.
    v.requiresAuthentication = feed_.requiresAuthentication;
    v.userName = feed_.userName;
    v.password = feed_.password;
    v.passwordUnreadable = feed_.passwordUnreadable;
    values_ = std::move(v);
}

// Runs against the row that load filled. The edited values are compared with values_, which holds
// what was last loaded or saved.
std::string TFeedPropertiesPresenter::apply(const TFeedPropertiesValues& edited) {
    // Without the row's own values, saving would write the dialog's defaults over the feed.
    if (!loaded_)
        throw std::runtime_error("The feed could not be loaded, so its properties cannot be "
                                 "saved.");
    // A changed address passes the same rule as a new subscription (http, https, feed: links);
    // an unchanged one is left as it is, so the other properties can always be saved.
    if (edited.url != values_.url) {
        // SubscribableFeedAddress returns an empty string for an address it rejects. The throw
        // comes before any field of feed_ changes, so a rejected address leaves the row untouched
        // in memory.
        std::string address = SubscribableFeedAddress(edited.url);
        if (address.empty())
            throw std::runtime_error("Enter the address of the feed.");
        feed_.uri = std::move(address);
    }
    feed_.homePage = edited.homePage;
    // The edited title goes into userEditedTitle; the feed's own title is not touched.
    feed_.userEditedTitle = edited.title;

    feed_.commentOptions = edited.commentOption;
    // The reverse of CommentThresholdControls: the amount and unit become a number of days again.
    feed_.commentThresholdDays = TimeSpanToDays(edited.commentAmount, edited.commentUnit);
    feed_.alwaysCheckFlagged = edited.alwaysRefreshFlagged;

    // The row stores the entry index, not the interval code. The code is worked out only to get
    // the interval, from the current application default, so a feed on the Default entry follows
    // whatever the default is now.
    feed_.refreshOverride = edited.refreshIndex;
    const int code = RefreshCodeOfEntry(edited.refreshIndex, Options().GetDefaultRefresh());
    const double interval = RefreshIntervalOfCode(code);

    feed_.requiresAuthentication = edited.requiresAuthentication;
    feed_.userName = edited.userName;
    feed_.password = edited.password;

    std::string nextRefresh;
    // A positive interval means the feed refreshes. The next update is counted from the last
    // check, not from now, so it may already lie in the past.
    if (interval > 0) {
        feed_.nextUpdate = feed_.lastChecked + interval;
        nextRefresh = DialogDateTimeText(feed_.nextUpdate);
    } else {
        nextRefresh = kNeverText; // the next update stays as it was
    }

    // If saving fails, feed_ keeps the edited fields in memory, but applied_ and values_ stay as
    // they were.
    if (!feed_.Save())
        throw std::runtime_error("The feed no longer exists, so its properties cannot be saved.");
    // Only a saved row may go into the caller's tree node.
    applied_ = true;
    // Later applies compare the URL with this saved value, so re-applying the same address skips
    // the address check.
    values_ = edited;
    values_.nextRefresh = nextRefresh;
    return nextRefresh;
}

// --- TFeedPropertiesForm -------------------------------------------------------------------------

namespace {

// Creates a read-only line edit owned by the page, for values the dialog only shows.
QLineEdit* ReadOnlyLine(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

// Creates a multi-line box with a fixed height of 90, so it does not stretch the page.
QPlainTextEdit* Memo(QWidget* parent, const char* name, bool readOnly) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(readOnly);
    edit->setFixedHeight(90);
    return edit;
}

} // namespace

// The pages must be built before the connects below, because the connects use the control pointers
// that the build functions set.
TFeedPropertiesForm::TFeedPropertiesForm(QWidget* parent, TFeedPropertiesHooks hooks)
    : TBRDialog(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("FeedPropertiesForm"));
    setWindowTitle(QStringLiteral("Feed Properties"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pcFeedProperties"));
    // Tabs are added in this order so that a tab's index equals its TFeedPropertiesPage value,
    // which helpTopic and loadFeed rely on.
    buildGeneralPage();
    buildStatisticsPage();
    buildRefreshPage();
    buildAuthenticationPage();
    buildCommentsPage();

    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnApply_ = new QPushButton(QStringLiteral("Apply"), this);
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    btnApply_->setEnabled(false);
    // OK saves even while Apply is disabled.
    connect(btnOk_, &QPushButton::clicked, this, [this] {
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

    // Every edit the user can make enables Apply.
    for (QLineEdit* edit : {edTitle_, edURL_, edHomePage_, edUsername_, edPassword_})
        connect(edit, &QLineEdit::textChanged, this, [this] { markChanged(); });
    connect(edDescription_, &QPlainTextEdit::textChanged, this, [this] { markChanged(); });
    connect(cbRefreshFrequency_, &QComboBox::currentIndexChanged, this, [this] { markChanged(); });
    connect(seCommentTimeAmount_, &QSpinBox::valueChanged, this, [this] { markChanged(); });
    connect(cbCommentTimeSpan_, &QComboBox::currentIndexChanged, this, [this] { markChanged(); });
    connect(cbAlwaysRefreshComments_, &QCheckBox::toggled, this, [this] { markChanged(); });
    // Connected to clicked rather than toggled, so setChecked in showValues does not mark a
    // change. showValues therefore calls updateAuthenticationControls itself.
    connect(cbRequiresAuthentication_, &QCheckBox::clicked, this, [this] {
        updateAuthenticationControls();
        markChanged();
    });
    // The radio buttons also use clicked, so setting a choice in code does not enable Apply.
    for (QRadioButton* rb : {rbCommentUseDefault_, rbDoNotRefresh_, rbRefreshComment_})
        connect(rb, &QRadioButton::clicked, this, [this] {
            updateCommentControls();
            markChanged();
        });

    // Fills the controls from a presenter that has not loaded anything yet. The textChanged and
    // index signals that showValues fires have already enabled Apply, hence the disable that
    // follows.
    showValues(presenter_.values());
    btnApply_->setEnabled(false);
}

void TFeedPropertiesForm::buildGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGeneral"));
    edTitle_ = new QLineEdit(page);
    edTitle_->setObjectName(QStringLiteral("edTitle"));
    edTitle_->setMinimumWidth(340);
    edURL_ = new QLineEdit(page);
    edURL_->setObjectName(QStringLiteral("edURL"));
    edHomePage_ = ReadOnlyLine(page, "edHomePage");
    edDescription_ = Memo(page, "edDescription", true);
    btnValidator_ = new QPushButton(QStringLiteral("Open in Validator"), page);
    btnValidator_->setObjectName(QStringLiteral("btnValidator"));
    connect(btnValidator_, &QPushButton::clicked, this, &TFeedPropertiesForm::openValidator);

    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Title:"), edTitle_);
    form->addRow(QStringLiteral("URL:"), edURL_);
    form->addRow(QStringLiteral("Home Page:"), edHomePage_);
    form->addRow(QStringLiteral("Description:"), edDescription_);
    auto* validatorRow = new QHBoxLayout;
    validatorRow->addStretch();
    validatorRow->addWidget(btnValidator_);
    form->addRow(validatorRow);
    pages_->addTab(page, style()->standardIcon(QStyle::SP_FileDialogInfoView),
                   QStringLiteral("General"));
}

void TFeedPropertiesForm::buildStatisticsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsStatistics"));
    edTotalItems_ = ReadOnlyLine(page, "edTotalItems");
    edTotalReadItems_ = ReadOnlyLine(page, "edTotalReadItems");
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Total items:"), edTotalItems_);
    form->addRow(QStringLiteral("Total read items:"), edTotalReadItems_);
    pages_->addTab(page, style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                   QStringLiteral("Statistics"));
}

void TFeedPropertiesForm::buildRefreshPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsRefresh"));
    cbRefreshFrequency_ = new QComboBox(page);
    cbRefreshFrequency_->setObjectName(QStringLiteral("cbRefreshFrequency"));
    cbRefreshFrequency_->setEditable(false);
    // The entries are built once, from the default in force when the dialog is built. Their count
    // equals kEntryCount, which load's range check uses.
    for (const std::string& entry : RefreshFrequencyEntries(Options().GetDefaultRefresh()))
        cbRefreshFrequency_->addItem(ToQ(entry));
    edLastRefreshed_ = ReadOnlyLine(page, "edLastRefreshed");
    edNextRefresh_ = ReadOnlyLine(page, "edNextRefresh");
    edErrorsFound_ = Memo(page, "edErrorsFound", true);
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Refresh frequency:"), cbRefreshFrequency_);
    form->addRow(QStringLiteral("Last refreshed at:"), edLastRefreshed_);
    form->addRow(QStringLiteral("Next refresh at:"), edNextRefresh_);
    form->addRow(QStringLiteral("Errors found:"), edErrorsFound_);
    pages_->addTab(page, style()->standardIcon(QStyle::SP_BrowserReload),
                   QStringLiteral("Refresh"));
}

void TFeedPropertiesForm::buildAuthenticationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsAuthentication"));
    cbRequiresAuthentication_ = new QCheckBox(QStringLiteral("Feed requires authentication"), page);
    cbRequiresAuthentication_->setObjectName(QStringLiteral("cbRequiresAuthentication"));
    edUsername_ = new QLineEdit(page);
    edUsername_->setObjectName(QStringLiteral("edUsername"));
    edPassword_ = new QLineEdit(page);
    edPassword_->setObjectName(QStringLiteral("edPassword"));
    edPassword_->setEchoMode(QLineEdit::Password);
    lblUsername_ = new QLabel(QStringLiteral("Username:"), page);
    lblUsername_->setObjectName(QStringLiteral("lblUsername"));
    lblUsername_->setBuddy(edUsername_);
    lblPassword_ = new QLabel(QStringLiteral("Password:"), page);
    lblPassword_->setObjectName(QStringLiteral("lblPassword"));
    lblPassword_->setBuddy(edPassword_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbRequiresAuthentication_);
    auto* grid = new QGridLayout;
    // The left margin indents the credentials under the checkbox.
    grid->setContentsMargins(20, 0, 0, 0);
    grid->addWidget(lblUsername_, 0, 0);
    grid->addWidget(edUsername_, 0, 1);
    grid->addWidget(lblPassword_, 1, 0);
    grid->addWidget(edPassword_, 1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    pages_->addTab(page, style()->standardIcon(QStyle::SP_DialogYesButton),
                   QStringLiteral("Authentication"));
}

void TFeedPropertiesForm::buildCommentsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsComments"));
    auto* group = new QGroupBox(QStringLiteral("Refresh"), page);
    group->setObjectName(QStringLiteral("gbRefresh"));
    rbCommentUseDefault_ = new QRadioButton(QStringLiteral("Use application default"), group);
    rbCommentUseDefault_->setObjectName(QStringLiteral("rbCommentUseDefault"));
    rbDoNotRefresh_ =
        new QRadioButton(QStringLiteral("Do not refresh comments in this feed"), group);
    rbDoNotRefresh_->setObjectName(QStringLiteral("rbDoNotRefresh"));
    rbRefreshComment_ = new QRadioButton(
        QStringLiteral("Refresh comments for any item received in the last:"), group);
    rbRefreshComment_->setObjectName(QStringLiteral("rbRefreshComment"));
    seCommentTimeAmount_ = new QSpinBox(group);
    seCommentTimeAmount_->setObjectName(QStringLiteral("seCommentTimeAmount"));
    // Values outside 1 to 999 are clamped by QSpinBox when showValues sets them.
    seCommentTimeAmount_->setRange(kCommentAmountMin, kCommentAmountMax);
    cbCommentTimeSpan_ = new QComboBox(group);
    cbCommentTimeSpan_->setObjectName(QStringLiteral("cbCommentTimeSpan"));
    // The combo index is used directly as the unit in showValues and currentValues, so these items
    // must follow the order of the unit values.
    cbCommentTimeSpan_->addItems(
        {QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months")});
    cbAlwaysRefreshComments_ =
        new QCheckBox(QStringLiteral("Always refresh comments for flagged items"), group);
    cbAlwaysRefreshComments_->setObjectName(QStringLiteral("cbAlwaysRefreshComments"));
    btnCommentDefaultSettings_ = new QPushButton(QStringLiteral("Default Settings..."), group);
    btnCommentDefaultSettings_->setObjectName(QStringLiteral("btnCommentDefaultSettings"));
    // Uses the caller's hook when one is given; otherwise opens the Options dialog on its Feeds
    // page.
    connect(btnCommentDefaultSettings_, &QPushButton::clicked, this, [this] {
        if (hooks_.showFeedOptions)
            hooks_.showFeedOptions(this);
        else
            ShowOptionsDialog(this, opFeeds);
    });

    auto* layout = new QVBoxLayout(group);
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(rbCommentUseDefault_);
    defaultRow->addStretch();
    defaultRow->addWidget(btnCommentDefaultSettings_);
    layout->addLayout(defaultRow);
    layout->addWidget(rbDoNotRefresh_);
    layout->addWidget(rbRefreshComment_);
    auto* amountRow = new QHBoxLayout;
    amountRow->setContentsMargins(20, 0, 0, 0);
    amountRow->addWidget(seCommentTimeAmount_);
    amountRow->addWidget(cbCommentTimeSpan_);
    amountRow->addStretch();
    layout->addLayout(amountRow);
    auto* flaggedRow = new QHBoxLayout;
    flaggedRow->setContentsMargins(20, 0, 0, 0);
    flaggedRow->addWidget(cbAlwaysRefreshComments_);
    layout->addLayout(flaggedRow);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(group);
    pageLayout->addStretch();
    pages_->addTab(page, style()->standardIcon(QStyle::SP_MessageBoxInformation),
                   QStringLiteral("Comments"));
}

// The help topic follows whichever tab is showing at the moment.
std::string TFeedPropertiesForm::helpTopic() const {
    return FeedPropertiesHelpTopic(pages_->currentIndex());
}

void TFeedPropertiesForm::showValues(const TFeedPropertiesValues& v) {
    edTitle_->setText(ToQ(v.title));
    edURL_->setText(ToQ(v.url));
    edHomePage_->setText(ToQ(v.homePage));
    edDescription_->setPlainText(ToQ(v.description));
    edTotalItems_->setText(QString::number(v.totalItems));
    edTotalReadItems_->setText(QString::number(v.totalReadItems));
    // load has already limited refreshIndex to the combo's range, so a damaged row selects Default
    // rather than nothing.
    cbRefreshFrequency_->setCurrentIndex(v.refreshIndex);
    edLastRefreshed_->setText(ToQ(v.lastRefreshed));
    edNextRefresh_->setText(ToQ(v.nextRefresh));
    edErrorsFound_->setPlainText(ToQ(v.errorsFound));
    cbRequiresAuthentication_->setChecked(v.requiresAuthentication);
    edUsername_->setText(ToQ(v.userName));
    edPassword_->setText(ToQ(v.password));
    // The stored password is kept until a new one is typed; the empty box says why it is empty.
    edPassword_->setPlaceholderText(
        v.passwordUnreadable ? ToQ(std::string(kPasswordMustBeEnteredAgain)) : QString());
    // The tooltip repeats the placeholder, so it is empty while the stored password is readable.
    edPassword_->setToolTip(edPassword_->placeholderText());
    // Any commentOption other than do-not-refresh or refresh-within selects the default button.
    QRadioButton* chosen = v.commentOption == croDoNotRefresh    ? rbDoNotRefresh_
                           : v.commentOption == croRefreshWithin ? rbRefreshComment_
                                                                 : rbCommentUseDefault_;
    // The three buttons share one group box, so checking one unchecks the others.
    chosen->setChecked(true);
    seCommentTimeAmount_->setValue(v.commentAmount);
    cbCommentTimeSpan_->setCurrentIndex(v.commentUnit);
    cbAlwaysRefreshComments_->setChecked(v.alwaysRefreshFlagged);
    // Needed because setChecked does not emit the clicked signals that normally update the enabled
    // state.
    updateAuthenticationControls();
    updateCommentControls();
}

void TFeedPropertiesForm::updateAuthenticationControls() {
    const bool on = cbRequiresAuthentication_->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblUsername_, edUsername_, lblPassword_, edPassword_})
        w->setEnabled(on);
}

// If no button is checked, this returns croUseDefault.
int TFeedPropertiesForm::chosenCommentOption() const {
    if (rbDoNotRefresh_->isChecked())
        return croDoNotRefresh;
    if (rbRefreshComment_->isChecked())
        return croRefreshWithin;
    return croUseDefault;
}

void TFeedPropertiesForm::updateCommentControls() {
    const TCommentControlsEnabling e = CommentControlsEnabling(chosenCommentOption());
    seCommentTimeAmount_->setEnabled(e.amount);
    cbCommentTimeSpan_->setEnabled(e.unit);
    cbAlwaysRefreshComments_->setEnabled(e.flagged);
    btnCommentDefaultSettings_->setEnabled(e.defaultSettings);
}

void TFeedPropertiesForm::markChanged() {
    btnApply_->setEnabled(true);
}

void TFeedPropertiesForm::openValidator() {
    // Uses the URL box's current text, including edits not yet applied. If the strictly parsed
    // address cannot be opened, nothing happens and no message is shown.
    const std::string address = FeedValidatorAddress(FromQ(edURL_->text()));
    const QUrl url(ToQ(address), QUrl::StrictMode);
    if (!IsOpenable(url))
        return;
    if (hooks_.openBrowser)
        hooks_.openBrowser(address);
    else
        OpenOutside(url);
}

void TFeedPropertiesForm::loadFeed(int nodeId, int unreadCount) {
    // Any exception from loading reaches the caller; ShowFeedPropertiesDialog catches it and
    // reports it.
    presenter_.load(nodeId, unreadCount, hooks_.countItems);
    showValues(presenter_.values());
    pages_->setCurrentIndex(fppGeneral);
    // Filling the controls counts as editing; the dialog opens unchanged.
    btnApply_->setEnabled(false);
}

TFeedPropertiesValues TFeedPropertiesForm::currentValues() const {
    // Starts from the presenter's values, so fields with no editable control (counts, last
    // refresh, errors, passwordUnreadable) pass through unchanged.
    TFeedPropertiesValues v = presenter_.values();
    v.title = FromQ(edTitle_->text());
    v.url = FromQ(edURL_->text());
    v.homePage = FromQ(edHomePage_->text());
    v.description = FromQ(edDescription_->toPlainText());
    v.refreshIndex = cbRefreshFrequency_->currentIndex();
    v.requiresAuthentication = cbRequiresAuthentication_->isChecked();
    v.userName = FromQ(edUsername_->text());
    v.password = FromQ(edPassword_->text());
    v.commentOption = chosenCommentOption();
    v.commentAmount = seCommentTimeAmount_->value();
    v.commentUnit = cbCommentTimeSpan_->currentIndex();
    v.alwaysRefreshFlagged = cbAlwaysRefreshComments_->isChecked();
    return v;
}

bool TFeedPropertiesForm::applyChanges() {
    // presenter_.apply throws when it refuses or fails to save. The remaining steps run only after
    // a successful save, so on failure the Next refresh box keeps its text and Apply stays
    // enabled.
    return runReportingErrors([this] {
        const std::string nextRefresh = presenter_.apply(currentValues());
        edNextRefresh_->setText(ToQ(nextRefresh));
        btnApply_->setEnabled(false);
    });
}

TNodePropertiesResult ShowFeedPropertiesDialog(QWidget* parent, int nodeId, int unreadCount,
                                               const TFeedPropertiesHooks& hooks) {
    TFeedPropertiesForm form(parent, hooks);
    try {
        form.loadFeed(nodeId, unreadCount);
    } catch (const std::exception& e) {
        ShowDialogError(parent, e.what());
        // A load failure returns an empty result, and the dialog is never shown.
        return {};
    }
    form.exec();
    TNodePropertiesResult result;
    // True once any Apply or OK has saved, even if the user later closed the dialog with Cancel.
    result.applied = form.applied();
    if (result.applied) {
        // Only these three fields of the row go back to the caller's tree node.
        const TBRFeed& feed = form.presenter().feed();
        result.userEditedTitle = feed.userEditedTitle;
        result.uri = feed.uri;
        result.displayOption = feed.displayOption;
    }
    return result;
}

} // namespace brontle
