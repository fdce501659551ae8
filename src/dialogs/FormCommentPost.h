#pragma once
// The "Post Comment" dialog: a comment on an item, sent to the item's comment address, with the
// commenter's name, e-mail and web address remembered for the item's feed.
#include "dialogs/DialogSupport.h"
#include "retrieval/BRCommentPost.h"

#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace brontle {

class TCommentPostForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TCommentPostForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "comment authoring"; }

    void SetItem(int itemId) { itemId_ = itemId; }
    void SetCommentAddress(const std::string& address) { commentAddress_ = address; }
    // The remembered name, e-mail and web address of the item's feed; empty title and text.
    void Prepare();
    // Sends the comment; on success remembers the commenter and closes. A comment that did not
    // reach the server is reported and the dialog stays open with everything typed.
    void Submit();
    void RememberAuthor();

    int feedId() const { return feedId_; }
    // After a successful Submit: the line that tells the user the server took the comment.
    const std::string& confirmation() const { return confirmation_; }
    const std::string& commentAddress() const { return commentAddress_; }
    TCommentFields fields() const;
    // The connection settings of the post; the program's settings unless set (tests).
    void setHttpOptions(THttpOptions options) { httpOptions_ = std::move(options); }

private:
    int itemId_ = -1;
    int feedId_ = -1;
    std::string commentAddress_;
    std::string confirmation_;
    std::optional<THttpOptions> httpOptions_;
    QLineEdit* ledName_ = nullptr;
    QLineEdit* ledEmail_ = nullptr;
    QLineEdit* ledUrl_ = nullptr;
    QLineEdit* ledTitle_ = nullptr;
    QPlainTextEdit* memComment_ = nullptr;
};

// "New Comment": the dialog for the item and its comment address, modally. True when a comment
// was sent.
bool ShowCommentPostDialog(QWidget* parent, int itemId, const std::string& commentAddress);

} // namespace brontle
