/*
 * Runs the New Folder dialog: OK hands the typed name to AddNewFolder, which adds a folder node by
 * the focused node. ShowNewFolderDialog runs it modally and reports the new folder's id.
 */
#include "dialogs/FormNewFolder.h"

#include "store/BRTree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brontle {

std::unique_ptr<TBRFeed> AddNewFolder(const std::string& name, int focusedNodeId) {
    // Only an empty string is refused here; every other name goes to AddNode.
    if (name.empty())
        return nullptr;
    TAddNodeOptions options;
    options.focusedNodeId = focusedNodeId;
    // A folder has no address credentials, so the user name, password and the third string are all
    // passed empty.
    return AddNode(name, ntFolder, std::string(), std::string(), std::string(), options);
}

TNewFolderForm::TNewFolderForm(QWidget* parent, int focusedNodeId)
    : TBRDialog(parent), focusedNodeId_(focusedNodeId) {
    setObjectName(QStringLiteral("NewFolderForm"));
    setWindowTitle(QStringLiteral("New Folder"));

    auto* label = new QLabel(QStringLiteral("Enter folder name:"), this);
    ledFolderName_ = new QLineEdit(this);
    ledFolderName_->setObjectName(QStringLiteral("ledFolderName"));
    ledFolderName_->setMinimumWidth(300);
    label->setBuddy(ledFolderName_);
    auto* btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TNewFolderForm::onOk);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(label);
    main->addWidget(ledFolderName_);
    main->addLayout(buttons);
    fixSize();
    ledFolderName_->setFocus();
}

void TNewFolderForm::setFolderName(const std::string& name) {
    ledFolderName_->setText(ToQ(name));
}

std::string TNewFolderForm::folderName() const {
    return FromQ(ledFolderName_->text());
}

void TNewFolderForm::onOk() {
    // A store error is reported and keeps the dialog open with the name; an empty name adds
    // nothing but still closes the dialog with Accepted.
    if (runReportingErrors([this] { added_ = AddNewFolder(folderName(), focusedNodeId_); }))
        accept();
}

bool ShowNewFolderDialog(QWidget* parent, int focusedNodeId, int* newFolderId) {
    TNewFolderForm form(parent, focusedNodeId);
    // The field is cleared explicitly, so every dialog starts with no name.
    form.setFolderName(std::string());
    const bool ok = form.exec() == QDialog::Accepted;
    if (newFolderId)
        *newFolderId = form.addedFolder() ? form.addedFolder()->id : -1;
    return ok;
}

} // namespace brontle
