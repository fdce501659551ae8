#pragma once
// The New Feed dialog: subscribe to an address, or search the web for feeds about some words; and
// its credentials sub-dialog. The rules of the dialog (when OK may be pressed, what the clipboard
// may fill in, what OK adds) live in TNewFeedPresenter so they can be checked without windows.
#include "dialogs/DialogSupport.h"
#include "dialogs/FeedAddressChecker.h"
#include "store/BRFeeds.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace brontle {

// Whether text looks enough like a feed address to be offered: at least 5 printable ASCII
// characters without blanks, no trailing "." and no "..", and then (in any letter case) a start
// of "www." or "news:" (with 7 characters or more), or "http://" anywhere, or "ftp://" anywhere
// in a text of more than 10 characters whose first "." stands after its 7th character.
bool IsPlausibleUrl(std::string_view text);

enum class TNewFeedMode { Address, Search };

// Which controls of the New Feed dialog are enabled.
struct TNewFeedEnabling {
    bool url = false;            // edURL
    bool authentication = false; // btnAuthentication
    bool feedsSearch = false;    // edFeedsSearch
    bool ok = false;             // btnOk
    bool operator==(const TNewFeedEnabling&) const = default;
};

// What the dialog needs from the main window.
struct TNewFeedHooks {
    // Queues a newly added feed for an immediate refresh.
    std::function<void(int feedId)> queueRefresh;
    // Search mode: puts the words into the web query box and runs the feed search.
    std::function<void(const std::string& words)> searchFeeds;
    // Where the new feed's place calls for it (a sync account, whose server subscribes), stores
    // the subscription there and returns the new feed's id; nothing for an ordinary local feed.
    // Throws with the reason, and then nothing is added.
    std::function<std::optional<int>(const std::string& address, int focusedNodeId)>
        storeSubscription;
    // Fetches the address before OK adds it (NetworkFeedAddressCheck() for the real one): a feed
    // is added, a web page offers the feeds it names, and a failure is shown with "Add Anyway".
    // None: OK adds the address unchecked.
    TFeedAddressCheckFunction checkAddress;
    // True while the program works offline: the address is then added unchecked, as before,
    // since nothing can be fetched.
    std::function<bool()> isOffline;
};

class TNewFeedPresenter {
public:
    TNewFeedMode mode() const { return mode_; }
    // A click on a radio button (also the selection of address mode when the dialog is made):
    // in address mode OK follows IsPlausibleUrl of the address as it stands.
    TNewFeedEnabling selectMode(TNewFeedMode mode, const std::string& address);
    // A change of the address: OK follows IsPlausibleUrl of the address with "http://" in
    // front when it does not begin with exactly that (the field keeps what was typed).
    TNewFeedEnabling addressChanged(const std::string& address);
    const TNewFeedEnabling& enabling() const { return enabling_; }

    // When the dialog is shown or activated: the clipboard text to put into the address field,
    // if the field is empty, address mode is on and the text is a plausible address.
    std::optional<std::string>
    addressFromClipboard(const std::string& address,
                         const std::optional<std::string>& clipboard) const;

    // The credentials of an accepted sub-dialog replace the kept ones.
    void setCredentials(const std::string& userName, const std::string& password);
    const std::string& userName() const { return userName_; }
    const std::string& password() const { return password_; }

    // OK in address mode: adds the feed by the focused node and queues it (unless the hook
    // stored it elsewhere); nothing for a blank address. The address is stored as
    // SubscribableFeedAddress makes it ("feed:" links become http, a missing scheme becomes
    // "http://"); an address that cannot be subscribed to raises EFeedAddressError with the reason.
    // Errors of the store are passed on.
    std::unique_ptr<TBRFeed> addFeed(const std::string& address, int focusedNodeId,
                                     const TNewFeedHooks& hooks) const;

private:
    TNewFeedEnabling enablingFor(bool ok) const;

    TNewFeedMode mode_ = TNewFeedMode::Address;
    TNewFeedEnabling enabling_;
    std::string userName_;
    std::string password_;
};

// "Feed Authentication": a user name and a password. Fresh fields every time.
class TFeedAuthenticationForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TFeedAuthenticationForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "authentication"; }

    bool acceptedCredentials() const { return accepted_; }
    std::string userName() const;
    std::string password() const;

private:
    QLineEdit* edUsername_ = nullptr;
    QLineEdit* edPassword_ = nullptr;
    bool accepted_ = false;
};

class TNewFeedForm : public TBRDialog {
    Q_OBJECT
public:
    TNewFeedForm(QWidget* parent, int focusedNodeId, TNewFeedHooks hooks);
    std::string helpTopic() const override { return "new feed dialog"; }

    // Fills the address before the dialog is shown (a hand-off); the clipboard is then left
    // alone.
    void setAddress(const std::string& address);
    std::string address() const;

    const TNewFeedPresenter& presenter() const { return presenter_; }
    // The feed OK added, or nothing.
    const TBRFeed* addedFeed() const { return added_.get(); }
    std::unique_ptr<TBRFeed> takeAddedFeed() { return std::move(added_); }

    // What the dialog shows of the address check.
    enum class CheckState {
        None,     // the address as typed
        Checking, // fetching it; Cancel stops the check
        Choosing, // a web page: the feeds it names are listed, OK adds the chosen one
        Failed,   // the reason is shown; OK checks again, "Add Anyway" adds it unchecked
    };
    CheckState checkState() const { return state_; }

    // Asks for credentials; by default the "Feed Authentication" sub-dialog, modally.
    // Returns nothing when it was cancelled.
    using CredentialsPrompt =
        std::function<std::optional<std::pair<std::string, std::string>>(QWidget* parent)>;
    void setCredentialsPrompt(CredentialsPrompt prompt) { prompt_ = std::move(prompt); }

signals:
    // The address check has ended with an outcome (not when it was cancelled).
    void checkFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply(const TNewFeedEnabling& enabling);
    void takeClipboardAddress();
    void askCredentials();
    void onOk();
    void onCancel();
    // Adds the address (typed or chosen) and closes the dialog; an error keeps it open.
    void addAndClose(const std::string& address);
    void startCheck();
    void checkDone(const TFeedAddressCheck& check);
    void setCheckState(CheckState state, const QString& text = {});

    TNewFeedPresenter presenter_;
    TNewFeedHooks hooks_;
    int focusedNodeId_ = -1;
    std::unique_ptr<TBRFeed> added_;
    CredentialsPrompt prompt_;

    QRadioButton* rbURL_ = nullptr;
    QLineEdit* edURL_ = nullptr;
    QPushButton* btnAuthentication_ = nullptr;
    QRadioButton* rbFeedsSearch_ = nullptr;
    QLineEdit* edFeedsSearch_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QLabel* lblCheck_ = nullptr;
    QListWidget* lstFeeds_ = nullptr;
    QPushButton* btnAddAnyway_ = nullptr;
    TFeedAddressChecker* checker_ = nullptr;
    CheckState state_ = CheckState::None;
    std::vector<TFeedCandidate> candidates_;
};

// Shows the New Feed dialog modally with the address filled in (empty: the clipboard may fill
// it). True when it was closed with OK; *newFeedId (when given) is the added feed's id, or -1
// when nothing was added (search mode, a blank address).
bool ShowNewFeedDialog(QWidget* parent, const std::string& address, int focusedNodeId,
                       int* newFeedId, const TNewFeedHooks& hooks = {});

} // namespace brontle
