/*
 * Builds the Post Comment dialog and carries a comment from its fields to the server.
 * ShowCommentPostDialog sets the item and the comment address before calling Prepare, which needs
 * the item to load the author remembered for its feed, and records that feed's id. Submit posts
 * the current fields. Only when the post raised no reported error does it build the confirmation,
 * store the author under the recorded feed and accept. The caller shows the confirmation once exec
 * returns Accepted.
 */
#include "dialogs/FormCommentPost.h"

#include "dialogs/PlainText.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brontle {

namespace {

QLineEdit* AddField(QWidget* parent, QFormLayout* form, const char* label, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMinimumWidth(320);
    form->addRow(QString::fromLatin1(label), field);
    return field;
}

} // namespace

TCommentPostForm::TCommentPostForm(QWidget* parent) : TBRDialog(parent) {
    setObjectName(QStringLiteral("CommentPostForm"));
    setWindowTitle(QStringLiteral("Post Comment"));

    auto* form = new QFormLayout;
    ledName_ = AddField(this, form, "Name:", "ledName");
    ledEmail_ = AddField(this, form, "Email:", "ledEmail");
    ledUrl_ = AddField(this, form, "URL:", "ledUrl");
    ledTitle_ = AddField(this, form, "Title:", "ledTitle");
    memComment_ = new QPlainTextEdit(this);
    memComment_->setObjectName(QStringLiteral("memComment"));
    memComment_->setMinimumHeight(160);

    auto* btnSubmit = new QPushButton(QStringLiteral("Submit"), this);
    btnSubmit->setObjectName(QStringLiteral("btnSubmit"));
    btnSubmit->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSubmit, &QPushButton::clicked, this, &TCommentPostForm::Submit);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSubmit);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(memComment_);
    main->addLayout(buttons);
    fixSize();
}

// Clearing first means that if LoadCommentAuthor throws, the author fields are left empty rather
// than holding earlier text; title and comment are cleared every time.
void TCommentPostForm::Prepare() {
    ledName_->clear();
    ledEmail_->clear();
    ledUrl_->clear();
    const TCommentAuthor author = LoadCommentAuthor(itemId_);
    feedId_ = author.feedId;
    ledName_->setText(ToQ(author.name));
    ledEmail_->setText(ToQ(author.email));
    ledUrl_->setText(ToQ(author.url));
    ledTitle_->clear();
    memComment_->clear();
}

TCommentFields TCommentPostForm::fields() const {
    TCommentFields comment;
    comment.name = FromQ(ledName_->text());
    comment.email = FromQ(ledEmail_->text());
    comment.url = FromQ(ledUrl_->text());
    comment.title = FromQ(ledTitle_->text());
    comment.text = FromQ(memComment_->toPlainText());
    return comment;
}

void TCommentPostForm::Submit() {
    // The wait cursor's restorer is a local whose destructor runs when the lambda ends, and also
    // when PostComment throws, so a failed post does not leave the busy cursor on.
    const bool sent = runReportingErrors([this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        // Uses the options given to setHttpOptions if there are any, otherwise the program's
        // current ones, read at the moment of sending.
        PostComment(commentAddress_, fields(), httpOptions_ ? *httpOptions_ : CurrentHttpOptions());
    });
    if (!sent)
        return;
    const QString host = QUrl(ToQ(commentAddress_)).host();
    confirmation_ = "The comment was accepted by " + FromQ(host) + ".";
    // Storing the author runs in its own reporting call whose result is ignored, so a failure
    // there is reported but the sent comment still closes the dialog.
    runReportingErrors([this] { RememberAuthor(); });
    accept();
}

void TCommentPostForm::RememberAuthor() {
    const TCommentFields comment = fields();
    RememberCommentAuthor({feedId_, comment.name, comment.email, comment.url});
}

bool ShowCommentPostDialog(QWidget* parent, int itemId, const std::string& commentAddress) {
    // SetItem must come before Prepare, which loads the author for that item.
    TCommentPostForm form(parent);
    form.SetItem(itemId);
    form.SetCommentAddress(commentAddress);
    form.Prepare();
    // The confirmation is shown by the caller, after the modal dialog has closed.
    if (form.exec() != QDialog::Accepted)
        return false;
    ShowPlainMessage(parent, QMessageBox::Information, QStringLiteral("Post Comment"),
                     ToQ(form.confirmation()));
    return true;
}

} // namespace brontle
