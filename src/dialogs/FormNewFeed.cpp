/*
 * Runs the New Feed dialog: a subscription by address, or a web search for feeds, chosen by two
 * radio buttons. TNewFeedPresenter keeps the mode, the last enabling and the credentials, and
 * TNewFeedForm passes each Qt signal to it and shows the enabling it returns. In address mode, OK
 * either adds the address at once or hands it to a TFeedAddressChecker. The checker's outcome
 * moves the form between its CheckState values: Feed adds, Page lists candidate feeds, Failed
 * offers "Add Anyway". Every add goes through TNewFeedPresenter::addFeed, which uses the
 * storeSubscription hook when it claims the feed and AddNode otherwise.
 */
#include "dialogs/FormNewFeed.h"

#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "store/BRTree.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brontle {

namespace {

constexpr std::string_view kHttpPrefix = "http://";

// Label text shown for the whole Checking state; Cancel stays enabled then to stop the check.
constexpr const char* kChecking = "Checking the address...";
constexpr const char* kPageNamesFeeds =
    "This address is a web page, not a feed. Choose one of the feeds it names:";

QString CandidateCaption(const TFeedCandidate& feed) {
    return feed.title.empty() ? ToQ(feed.address) : ToQ(feed.title + " (" + feed.address + ")");
}

} // namespace

bool IsPlausibleUrl(std::string_view text) {
    // "a.bc" (4 characters) is refused before any pattern is tried.
    if (text.size() < 5)
        return false;
    if (text.back() == '.' || text.find("..") != std::string_view::npos)
        return false;
    // Rejects spaces, control characters, DEL and every byte of a non-ASCII UTF-8 character, so an
    // address must be plain printable ASCII.
    for (unsigned char c : text)
        if (c < '!' || c > '~')
            return false;

    // The lower-cased copy serves only the pattern tests below; the caller's text is not changed.
    const std::string lower = AsciiLowerCase(text);
    if (lower.starts_with("www."))
        return true;
    // "news:" needs at least two characters after it: "news:ab" (7) passes and "news:a" does not.
    if (lower.starts_with("news:") && lower.size() >= 7)
        return true;
    // Secure addresses are as plausible as plain ones.
    if (lower.find("http://") != std::string::npos || lower.find("https://") != std::string::npos)
        return true;
    if (lower.find("ftp://") != std::string::npos && lower.size() > 10) {
        size_t dot = lower.find('.');
        if (dot != std::string::npos && dot + 1 > 7)
            return true;
    }
    return false;
}

// --- TNewFeedPresenter -------------------------------------------------------------------------

TNewFeedEnabling TNewFeedPresenter::enablingFor(bool ok) const {
    // Address mode enables the URL field and Authentication and disables the search words; search
    // mode does the reverse.
    TNewFeedEnabling e;
    const bool address = mode_ == TNewFeedMode::Address;
    e.url = address;
    e.authentication = address;
    e.feedsSearch = !address;
    // In search mode OK is always on, even with no words typed; only address mode depends on the
    // plausibility result.
    e.ok = address ? ok : true;
    return e;
}

TNewFeedEnabling TNewFeedPresenter::selectMode(TNewFeedMode mode, const std::string& address) {
    mode_ = mode;
    // The enabling is kept in enabling_ so that later calls to enabling(), such as a row change in
    // the candidate list, can re-apply it without a new address test.
    enabling_ = enablingFor(IsPlausibleUrl(address));
    return enabling_;
}

TNewFeedEnabling TNewFeedPresenter::addressChanged(const std::string& address) {
    // In search mode an edit of the hidden address leaves the kept enabling as it is.
    if (mode_ == TNewFeedMode::Address) {
        const std::string tested =
            address.starts_with(kHttpPrefix) ? address : std::string(kHttpPrefix) + address;
        enabling_ = enablingFor(IsPlausibleUrl(tested));
    }
    return enabling_;
}

std::optional<std::string>
TNewFeedPresenter::addressFromClipboard(const std::string& address,
                                        const std::optional<std::string>& clipboard) const {
    // The clipboard never overwrites typed text, is ignored in search mode and is ignored when it
    // holds no text.
    if (!address.empty() || mode_ != TNewFeedMode::Address || !clipboard || clipboard->empty())
        return std::nullopt;
    if (!IsPlausibleUrl(*clipboard))
        return std::nullopt;
    return clipboard;
}

void TNewFeedPresenter::setCredentials(const std::string& userName, const std::string& password) {
    userName_ = userName;
    password_ = password;
}

std::unique_ptr<TBRFeed> TNewFeedPresenter::addFeed(const std::string& address, int focusedNodeId,
                                                    const TNewFeedHooks& hooks) const {
    // Typed or handed over, the address must be one the refresh can fetch: "javascript:" or
    // "file:" would otherwise be stored as a feed and fail at every refresh.
    const std::string stored = SubscribableFeedAddress(address);
    // The hook is consulted only for a non-blank address; a blank one goes straight to AddNode
    // with the rest.
    if (hooks.storeSubscription && stored.find_first_not_of(" \t\r\n") != std::string::npos)
        if (std::optional<int> id = hooks.storeSubscription(stored, focusedNodeId)) {
            auto feed = std::make_unique<TBRFeed>();
            feed->id = *id;
            // The id is assigned again after Load, so the returned feed carries the hook's id
            // whatever Load leaves in that field.
            feed->Load();
            feed->id = *id;
            return feed;
        }
    TAddNodeOptions options;
    options.focusedNodeId = focusedNodeId;
    // Only this local path queues the new feed through the queueRefresh hook.
    options.queueRefresh = hooks.queueRefresh;
    // The credentials from the last accepted sub-dialog go in, in AddNode's order: password before
    // user name.
    return AddNode(stored, ntFeed, password_, userName_, std::string(), options);
}

// --- TFeedAuthenticationForm -------------------------------------------------------------------

TFeedAuthenticationForm::TFeedAuthenticationForm(QWidget* parent) : TBRDialog(parent) {
    // A fresh instance is made for every request, so its fields start empty.
    setObjectName(QStringLiteral("FeedAuthenticationForm"));
    setWindowTitle(QStringLiteral("Feed Authentication"));

    auto* grid = new QGridLayout;
    edUsername_ = new QLineEdit(this);
    edUsername_->setObjectName(QStringLiteral("edUsername"));
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName(QStringLiteral("edPassword"));
    edPassword_->setEchoMode(QLineEdit::Password);
    auto* lblUsername = new QLabel(QStringLiteral("Username:"), this);
    lblUsername->setBuddy(edUsername_);
    auto* lblPassword = new QLabel(QStringLiteral("Password:"), this);
    lblPassword->setBuddy(edPassword_);
    grid->addWidget(lblUsername, 0, 0);
    grid->addWidget(edUsername_, 0, 1);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(edPassword_, 1, 1);
    edUsername_->setMinimumWidth(220);

    auto* btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // accepted_ is set only here, so closing the window or pressing Cancel leaves
    // acceptedCredentials() false and the kept credentials unchanged.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        accepted_ = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
    fixSize();
}

std::string TFeedAuthenticationForm::userName() const {
    return FromQ(edUsername_->text());
}

std::string TFeedAuthenticationForm::password() const {
    return FromQ(edPassword_->text());
}

// --- TNewFeedForm ------------------------------------------------------------------------------

TNewFeedForm::TNewFeedForm(QWidget* parent, int focusedNodeId, TNewFeedHooks hooks)
    : TBRDialog(parent), hooks_(std::move(hooks)), focusedNodeId_(focusedNodeId) {
    setObjectName(QStringLiteral("NewFeedForm"));
    setWindowTitle(QStringLiteral("New Feed"));

    rbURL_ = new QRadioButton(QStringLiteral("Enter the feed URL:"), this);
    rbURL_->setObjectName(QStringLiteral("rbURL"));
    edURL_ = new QLineEdit(this);
    edURL_->setObjectName(QStringLiteral("edURL"));
    edURL_->setMinimumWidth(360);
    btnAuthentication_ = new QPushButton(QStringLiteral("Authentication..."), this);
    btnAuthentication_->setObjectName(QStringLiteral("btnAuthentication"));
    rbFeedsSearch_ = new QRadioButton(
        QStringLiteral("Search the web in the reading pane for feeds about:"), this);
    rbFeedsSearch_->setObjectName(QStringLiteral("rbFeedsSearch"));
    edFeedsSearch_ = new QLineEdit(this);
    edFeedsSearch_->setObjectName(QStringLiteral("edFeedsSearch"));
    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    lblCheck_ = new QLabel(this);
    lblCheck_->setObjectName(QStringLiteral("lblCheck"));
    lblCheck_->setWordWrap(true);
    lblCheck_->setTextFormat(Qt::PlainText);
    // The label, the candidate list and "Add Anyway" start hidden; setCheckState alone shows them
    // according to the state.
    lblCheck_->hide();
    lstFeeds_ = new QListWidget(this);
    lstFeeds_->setObjectName(QStringLiteral("lstFeeds"));
    lstFeeds_->hide();
    btnAddAnyway_ = new QPushButton(QStringLiteral("Add Anyway"), this);
    btnAddAnyway_->setObjectName(QStringLiteral("btnAddAnyway"));
    btnAddAnyway_->hide();
    // Without the checkAddress hook no checker exists, and onOk then adds the address without
    // fetching it.
    if (hooks_.checkAddress) {
        checker_ = new TFeedAddressChecker(hooks_.checkAddress, this);
        connect(checker_, &TFeedAddressChecker::finished, this, &TNewFeedForm::checkDone);
    }

    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(edURL_, 1);
    urlRow->addWidget(btnAuthentication_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddAnyway_);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    auto* main = new QVBoxLayout(this);
    main->addWidget(rbURL_);
    main->addLayout(urlRow);
    main->addWidget(lblCheck_);
    main->addWidget(lstFeeds_);
    main->addWidget(rbFeedsSearch_);
    main->addWidget(edFeedsSearch_);
    main->addStretch();
    main->addLayout(buttons);
    fixSize();

    connect(rbURL_, &QRadioButton::clicked, this,
            [this] { apply(presenter_.selectMode(TNewFeedMode::Address, address())); });
    // Switching to search drops any candidate list or failure first, since they belong to the
    // address mode.
    connect(rbFeedsSearch_, &QRadioButton::clicked, this, [this] {
        setCheckState(CheckState::None);
        apply(presenter_.selectMode(TNewFeedMode::Search, address()));
    });
    connect(edURL_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // What was found out about the address no longer holds for another one.
        if (state_ != CheckState::Checking)
            setCheckState(CheckState::None);
        apply(presenter_.addressChanged(FromQ(text)));
    });
    connect(btnAuthentication_, &QPushButton::clicked, this, &TNewFeedForm::askCredentials);
    connect(btnOk_, &QPushButton::clicked, this, &TNewFeedForm::onOk);
    connect(btnCancel_, &QPushButton::clicked, this, &TNewFeedForm::onCancel);
    // "Add Anyway" adds the field's text unchecked; addFeed still normalises it and may refuse it.
    connect(btnAddAnyway_, &QPushButton::clicked, this, [this] { addAndClose(address()); });
    // A double-click goes through onOk, which in Choosing adds the row under the cursor, since
    // that row is the current one.
    connect(lstFeeds_, &QListWidget::itemDoubleClicked, this, &TNewFeedForm::onOk);
    // In Choosing, OK depends on a selected row, so each row change re-applies the kept enabling.
    connect(lstFeeds_, &QListWidget::currentRowChanged, this,
            [this] { apply(presenter_.enabling()); });

    // Address mode is selected when the dialog is made, as if its button had been clicked.
    rbURL_->setChecked(true);
    apply(presenter_.selectMode(TNewFeedMode::Address, address()));
    // Focus goes to the address field, which stays enabled because the state is None at
    // construction.
    edURL_->setFocus();
}

void TNewFeedForm::setAddress(const std::string& address) {
    edURL_->setText(ToQ(address));
}

std::string TNewFeedForm::address() const {
    return FromQ(edURL_->text());
}

void TNewFeedForm::apply(const TNewFeedEnabling& e) {
    // While a check runs, every input and OK are disabled; Cancel is left on, so it is the only
    // way to stop or leave.
    const bool checking = state_ == CheckState::Checking;
    edURL_->setEnabled(e.url && !checking);
    btnAuthentication_->setEnabled(e.authentication && !checking);
    edFeedsSearch_->setEnabled(e.feedsSearch && !checking);
    rbURL_->setEnabled(!checking);
    rbFeedsSearch_->setEnabled(!checking);
    // In Choosing, OK also needs a current row: an empty candidate list leaves currentRow() at -1
    // and OK off.
    btnOk_->setEnabled(e.ok && !checking &&
                       (state_ != CheckState::Choosing || lstFeeds_->currentRow() >= 0));
}

void TNewFeedForm::setCheckState(CheckState state, const QString& text) {
    // Skips the work when neither the state nor the label text changes, as happens on every
    // keystroke in state None.
    if (state == state_ && text == lblCheck_->text())
        return;
    state_ = state;
    lblCheck_->setText(text);
    lblCheck_->setVisible(state != CheckState::None);
    lstFeeds_->setVisible(state == CheckState::Choosing);
    // Outside Choosing the list rows and candidates_ are dropped together, so a row index always
    // matches a candidate.
    if (state != CheckState::Choosing) {
        lstFeeds_->clear();
        candidates_.clear();
    }
    btnAddAnyway_->setVisible(state == CheckState::Failed);
    if (state == CheckState::Checking)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // The enabling depends on state_, so it is re-applied on every state change, and the size is
    // refitted because widgets appeared or vanished.
    apply(presenter_.enabling());
    fixSize();
}

void TNewFeedForm::showEvent(QShowEvent* event) {
    TBRDialog::showEvent(event);
    // Runs after the base class has shown the window, so a setAddress made before exec already
    // fills the field and the clipboard is left alone.
    takeClipboardAddress();
}

void TNewFeedForm::changeEvent(QEvent* event) {
    TBRDialog::changeEvent(event);
    // Each time the dialog becomes active again, the clipboard is reread; it still fills only an
    // empty field.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        takeClipboardAddress();
}

void TNewFeedForm::takeClipboardAddress() {
    std::optional<std::string> clipboard;
    if (QClipboard* board = QGuiApplication::clipboard()) {
        const QString text = board->text();
        // A null text (the clipboard has no text) becomes no value; an empty text is passed on and
        // refused by the presenter.
        if (!text.isNull())
            clipboard = FromQ(text);
    }
    if (auto taken = presenter_.addressFromClipboard(address(), clipboard))
        setAddress(*taken);
}

void TNewFeedForm::askCredentials() {
    std::optional<std::pair<std::string, std::string>> credentials;
    // A prompt set with setCredentialsPrompt replaces the sub-dialog entirely.
    if (prompt_) {
        credentials = prompt_(this);
    } else {
        // A fresh sub-dialog each time: earlier entries are not shown again.
        TFeedAuthenticationForm form(this);
        form.exec();
        if (form.acceptedCredentials())
            credentials = std::make_pair(form.userName(), form.password());
    }
    // A cancelled prompt keeps whatever credentials were set before.
    if (credentials)
        presenter_.setCredentials(credentials->first, credentials->second);
}

void TNewFeedForm::onOk() {
    if (presenter_.mode() == TNewFeedMode::Search) {
        // Search mode hands the words to the hook when there is one and closes either way; added_
        // stays empty, so ShowNewFeedDialog reports -1.
        if (hooks_.searchFeeds)
            hooks_.searchFeeds(FromQ(edFeedsSearch_->text()));
        accept();
        return;
    }
    // Ignores a second OK while the fetch is still running.
    if (state_ == CheckState::Checking)
        return;
    if (state_ == CheckState::Choosing) {
        const int row = lstFeeds_->currentRow();
        // The row is bounds-checked against candidates_ before indexing; when it is out of range,
        // OK does nothing.
        if (row >= 0 && row < static_cast<int>(candidates_.size()))
            addAndClose(candidates_[static_cast<std::size_t>(row)].address);
        return;
    }
    // Offline nothing can be fetched: the address goes in as typed, to be fetched later.
    if (!checker_ || (hooks_.isOffline && hooks_.isOffline())) {
        addAndClose(address());
        return;
    }
    // Reached in state None and also in Failed, so OK after a failure fetches the address again.
    startCheck();
}

void TNewFeedForm::onCancel() {
    if (state_ == CheckState::Checking) {
        // Stops the check only: the address can be corrected or added anyway.
        checker_->cancel();
        setCheckState(CheckState::None);
        return;
    }
    // Outside a check, Cancel closes the dialog without adding anything.
    reject();
}

void TNewFeedForm::addAndClose(const std::string& address) {
    // runReportingErrors reports a thrown error and returns false; the dialog then stays open with
    // the address for correction, and added_ keeps its earlier value.
    if (runReportingErrors(
            [this, &address] { added_ = presenter_.addFeed(address, focusedNodeId_, hooks_); }))
        accept();
}

void TNewFeedForm::startCheck() {
    // The address is normalised by SubscribableFeedAddress before any fetch; one it refuses
    // throws, the reason is reported, and no check starts.
    std::string stored;
    // An address that can never be a feed is refused as before, without a fetch.
    if (!runReportingErrors([this, &stored] { stored = SubscribableFeedAddress(address()); }))
        return;
    // A blank address starts no check and leaves the state as it was.
    if (stored.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    setCheckState(CheckState::Checking, QString::fromUtf8(kChecking));
    // The checker fetches the normalised address with the credentials kept by the presenter.
    checker_->start(stored, presenter_.userName(), presenter_.password());
}

void TNewFeedForm::checkDone(const TFeedAddressCheck& check) {
    switch (check.outcome) {
    // The typed text is passed, not the normalised form; addFeed normalises it again.
    case TFeedAddressCheck::Outcome::Feed:
        setCheckState(CheckState::None);
        addAndClose(address());
        break;
    case TFeedAddressCheck::Outcome::Page:
        // The state is switched first: entering Choosing does not clear the list, and filling it
        // afterwards keeps candidates_ and the rows in the same order.
        setCheckState(CheckState::Choosing, QString::fromUtf8(kPageNamesFeeds));
        candidates_ = check.feeds;
        for (const TFeedCandidate& feed : candidates_)
            lstFeeds_->addItem(CandidateCaption(feed));
        // With no candidates the current row stays -1, so the following apply leaves OK disabled.
        lstFeeds_->setCurrentRow(0);
        apply(presenter_.enabling());
        lstFeeds_->setFocus();
        break;
    case TFeedAddressCheck::Outcome::Failed:
        // The checker's message becomes the label text, and "Add Anyway" appears next to it.
        setCheckState(CheckState::Failed, ToQ(check.message));
        break;
    }
    // Emitted once per finished check, after the form has acted on the outcome, including after a
    // Feed outcome closes the dialog.
    emit checkFinished();
}

bool ShowNewFeedDialog(QWidget* parent, const std::string& address, int focusedNodeId,
                       int* newFeedId, const TNewFeedHooks& hooks) {
    TNewFeedForm form(parent, focusedNodeId, hooks);
    // Filling the field before exec keeps the clipboard out, because takeClipboardAddress fills
    // only an empty field.
    if (!address.empty())
        form.setAddress(address);
    const bool ok = form.exec() == QDialog::Accepted;
    // -1 whenever nothing was added: search mode, Cancel, or a failed add followed by Cancel.
    if (newFeedId)
        *newFeedId = form.addedFeed() ? form.addedFeed()->id : -1;
    return ok;
}

} // namespace brontle
