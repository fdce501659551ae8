#pragma once
// The dialog that adds a Tiny Tiny RSS account: a title for its folder, the server's address, a
// user name and a password. OK first logs in to the server; only an accepted login stores the
// account, and a refused one leaves the dialog open with the server's reason.
#include "dialogs/DialogSupport.h"
#include "retrieval/BRHttpClient.h"
#include "sync/BRSyncAccounts.h"

#include <atomic>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brontle {

inline constexpr const char* kSyncAccountCaption = "Tiny Tiny RSS Account";
inline constexpr const char* kSyncPlainHttpWarning =
    "This server's address starts with http://: your password is sent unencrypted.";

class TSyncAccountForm : public TBRDialog {
    Q_OBJECT
public:
    // `http` carries the transfer time limits of the login check.
    TSyncAccountForm(QWidget* parent, THttpClientSettings http);
    std::string helpTopic() const override { return "sync"; }

    void setFields(const std::string& title, const std::string& serverUrl,
                   const std::string& userName, const std::string& password);
    // The account OK stored, or nothing.
    const std::optional<TSyncAccount>& addedAccount() const { return added_; }

private:
    void onOk();
    void onCancel();
    void updatePlainHttpWarning();
    void setInputsEnabled(bool enabled);
    // Logs in on a thread of its own while the dialog keeps painting; rethrows its error.
    void verifyLogin(const std::string& serverUrl, const std::string& userName,
                     const std::string& password);

    THttpClientSettings http_;
    std::optional<TSyncAccount> added_;
    std::atomic<bool> cancelled_{false};
    QLineEdit* edTitle_ = nullptr;
    QLineEdit* edServer_ = nullptr;
    QLineEdit* edUserName_ = nullptr;
    QLineEdit* edPassword_ = nullptr;
    QLabel* lblPlainHttp_ = nullptr;
    QPushButton* btnOk_ = nullptr;
};

// Shows the dialog modally; the account it stored, or nothing when it was cancelled.
std::optional<TSyncAccount> ShowSyncAccountDialog(QWidget* parent);

} // namespace brontle
