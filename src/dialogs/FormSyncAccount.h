#pragma once
// The dialog that adds a synchronisation account: the kind of server (Tiny Tiny RSS, or the
// Google Reader API of FreshRSS, Miniflux, Inoreader and others), a title for its folder, the
// server's address, a user name and a password. OK first logs in to the server; only an accepted
// login stores the account, and a refused one leaves the dialog open with the server's reason.
#include "dialogs/DialogSupport.h"
#include "retrieval/BRHttpClient.h"
#include "sync/BRSyncAccounts.h"

#include <atomic>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brontle {

inline constexpr const char* kSyncAccountCaption = "Synchronisation Account";
inline constexpr const char* kSyncKindGreaderChoice =
    "FreshRSS, Miniflux, Inoreader and other Google Reader API services";
inline constexpr const char* kSyncApiPasswordNote =
    "FreshRSS and Miniflux want the API password set in your profile on the server, not the "
    "password of their web pages.";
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
    void setKind(TSyncKind kind);
    // The account OK stored, or nothing.
    const std::optional<TSyncAccount>& addedAccount() const { return added_; }

private:
    void onOk();
    void onCancel();
    void updatePlainHttpWarning();
    void updateKind();
    TSyncKind kind() const;
    void setInputsEnabled(bool enabled);
    // Logs in on a thread of its own while the dialog keeps painting; rethrows its error.
    void verifyLogin(TSyncKind serverKind, const std::string& serverUrl,
                     const std::string& userName, const std::string& password);

    THttpClientSettings http_;
    std::optional<TSyncAccount> added_;
    std::atomic<bool> cancelled_{false};
    QComboBox* cbKind_ = nullptr;
    QLabel* lblApiPassword_ = nullptr;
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
