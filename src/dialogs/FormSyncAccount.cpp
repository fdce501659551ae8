/*
 * Builds the dialog that adds a synchronisation account and drives its OK path. OK disables the
 * inputs and checks the fields. It then runs the login check on a worker thread while a nested
 * event loop keeps the window painting. Only a login that returns without error and without Cancel
 * leads to AddSyncAccount, whose result is kept in added_ for ShowSyncAccountDialog. Cancel sets
 * the shared atomic cancelled_, which the worker's abort callback reads and which OK checks after
 * the wait, so nothing is stored once the dialog has closed.
 */
#include "dialogs/FormSyncAccount.h"

#include "dialogs/BusyCursor.h"
#include "sync/BRSyncRun.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>

namespace brontle {

namespace {

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(300);
    return edit;
}

// Leading and trailing blanks are dropped, so "  user " becomes "user".
std::string Trimmed(const QLineEdit* edit) {
    return FromQ(edit->text().trimmed());
}

} // namespace

TSyncAccountForm::TSyncAccountForm(QWidget* parent, THttpClientSettings http)
    : TBRDialog(parent), http_(std::move(http)) {
    setObjectName(QStringLiteral("SyncAccountForm"));
    setWindowTitle(QString::fromLatin1(kSyncAccountCaption));

    cbKind_ = new QComboBox(this);
    cbKind_->setObjectName(QStringLiteral("cbKind"));
    // The item data holds the TSyncKind as an int, and kind() and setKind() go through it rather
    // than through the row order.
    cbKind_->addItem(QStringLiteral("Tiny Tiny RSS"), static_cast<int>(TSyncKind::TinyTinyRss));
    cbKind_->addItem(QString::fromLatin1(kSyncKindGreaderChoice),
                     static_cast<int>(TSyncKind::GoogleReader));
    lblApiPassword_ = new QLabel(QString::fromLatin1(kSyncApiPasswordNote), this);
    lblApiPassword_->setObjectName(QStringLiteral("lblApiPassword"));
    lblApiPassword_->setWordWrap(true);
    lblApiPassword_->hide();
    // Switching the kind swaps the address placeholder and shows the API-password note only for
    // Google Reader servers.
    connect(cbKind_, &QComboBox::currentIndexChanged, this, &TSyncAccountForm::updateKind);
    edTitle_ = NamedEdit(this, "edTitle");
    edServer_ = NamedEdit(this, "edServer");
    edServer_->setPlaceholderText(QStringLiteral("https://example.org/tt-rss/"));
    edUserName_ = NamedEdit(this, "edUserName");
    edPassword_ = NamedEdit(this, "edPassword");
    edPassword_->setEchoMode(QLineEdit::Password);
    lblPlainHttp_ = new QLabel(QString::fromLatin1(kSyncPlainHttpWarning), this);
    lblPlainHttp_->setObjectName(QStringLiteral("lblPlainHttp"));
    lblPlainHttp_->setWordWrap(true);
    lblPlainHttp_->hide();
    // Re-evaluated on every change to the address field.
    connect(edServer_, &QLineEdit::textChanged, this, &TSyncAccountForm::updatePlainHttpWarning);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Kind of server:"), cbKind_);
    fields->addRow(QStringLiteral("&Title:"), edTitle_);
    fields->addRow(QStringLiteral("&Server address:"), edServer_);
    fields->addRow(QStringLiteral("&User name:"), edUserName_);
    fields->addRow(QStringLiteral("&Password:"), edPassword_);
    fields->addRow(lblApiPassword_);
    fields->addRow(lblPlainHttp_);

    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk_, &QPushButton::clicked, this, &TSyncAccountForm::onOk);
    connect(btnCancel, &QPushButton::clicked, this, &TSyncAccountForm::onCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addLayout(buttons);
    fixSize();
    edTitle_->setFocus();
}

void TSyncAccountForm::setFields(const std::string& title, const std::string& serverUrl,
                                 const std::string& userName, const std::string& password) {
    edTitle_->setText(ToQ(title));
    edServer_->setText(ToQ(serverUrl));
    edUserName_->setText(ToQ(userName));
    edPassword_->setText(ToQ(password));
}

void TSyncAccountForm::setKind(TSyncKind kind) {
    // findData yields -1 for a kind not in the list, which leaves the combo with no selection.
    cbKind_->setCurrentIndex(cbKind_->findData(static_cast<int>(kind)));
}

TSyncKind TSyncAccountForm::kind() const {
    // Any item data other than GoogleReader's value reads as Tiny Tiny RSS.
    return cbKind_->currentData().toInt() == static_cast<int>(TSyncKind::GoogleReader)
               ? TSyncKind::GoogleReader
               : TSyncKind::TinyTinyRss;
}

void TSyncAccountForm::updateKind() {
    const bool greader = kind() == TSyncKind::GoogleReader;
    edServer_->setPlaceholderText(greader ? QStringLiteral("https://example.org/freshrss/")
                                          : QStringLiteral("https://example.org/tt-rss/"));
    lblApiPassword_->setVisible(greader);
}

void TSyncAccountForm::updatePlainHttpWarning() {
    lblPlainHttp_->setVisible(
        edServer_->text().trimmed().startsWith(QStringLiteral("http://"), Qt::CaseInsensitive));
}

void TSyncAccountForm::verifyLogin(TSyncKind serverKind, const std::string& serverUrl,
                                   const std::string& userName, const std::string& password) {
    // Works on a copy, so the member settings keep the caller's own abort callback; the copy's
    // callback stops the check on Cancel, or whenever that outer callback asks.
    THttpClientSettings http = http_;
    http.shouldAbort = [this, outer = http_.shouldAbort] {
        return cancelled_.load() || (outer && outer());
    };
    std::exception_ptr failure;
    QEventLoop loop;
    // Exceptions cannot cross threads, so the worker stores any failure, which is rethrown here
    // after the join. The quit is queued so it runs on the loop's thread; if the worker ends
    // before exec starts, the queued quit still ends the loop once exec runs.
    std::thread worker([&] {
        try {
            VerifySyncLogin(serverKind, serverUrl, userName, password, http);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        TBusyCursor wait; // the weblog dialogs' wait for their server, the same here
        // Blocks here while still dispatching events, so the window repaints and Cancel can be
        // clicked.
        loop.exec();
    }
    // The worker has already posted its quit, so the join only waits for the thread to return;
    // after it, failure is safe to read.
    worker.join();
    // After Cancel the answer no longer matters, and is not shown.
    if (failure && !cancelled_)
        std::rethrow_exception(failure);
}

void TSyncAccountForm::setInputsEnabled(bool enabled) {
    // Cancel is left out so that it can stop a check in progress.
    for (QWidget* input : std::initializer_list<QWidget*>{cbKind_, edTitle_, edServer_, edUserName_,
                                                          edPassword_, btnOk_})
        input->setEnabled(enabled);
}

void TSyncAccountForm::onOk() {
    // The fields stay as typed, but the server cannot be asked twice at once.
    setInputsEnabled(false);
    // runReportingErrors shows any error the lambda throws and then returns false, so a bad field
    // or a refused login keeps the dialog open.
    const bool stored = runReportingErrors([this] {
        const std::string title = Trimmed(edTitle_);
        const std::string serverUrl = Trimmed(edServer_);
        const std::string userName = Trimmed(edUserName_);
        // The password is taken as typed, because blanks may be part of it.
        const std::string password = FromQ(edPassword_->text());
        // The fields are checked before any network traffic.
        CheckSyncAccountFields(title, serverUrl, userName);
        verifyLogin(kind(), serverUrl, userName, password);
        // Cancel was clicked during the login wait: nothing is stored, even if the login
        // succeeded.
        if (cancelled_)
            return;
        added_ = AddSyncAccount(kind(), title, serverUrl, userName, password);
    });
    if (cancelled_)
        return; // Cancel during the check has closed the dialog already
    setInputsEnabled(true);
    // Both are needed: stored means nothing was thrown, and added_ confirms that an account came
    // back.
    if (stored && added_)
        accept();
}

void TSyncAccountForm::onCancel() {
    // A login check still running is stopped; whatever it answers stores nothing.
    cancelled_ = true;
    reject();
}

// The dialog is accepted only through onOk's accept(), which follows a stored account.
std::optional<TSyncAccount> ShowSyncAccountDialog(QWidget* parent) {
    TSyncAccountForm form(parent, DefaultSyncHttpSettings());
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.addedAccount();
}

} // namespace brontle
