#pragma once
// The New Folder dialog: a name, and OK adds a folder by the focused node.
#include "dialogs/DialogSupport.h"
#include "store/BRFeeds.h"

#include <memory>
#include <string>

class QLineEdit;

namespace brontle {

// OK of the New Folder dialog: a folder titled with the name, placed by the focused node; nothing
// for an empty or blank name. Errors of the store are passed on.
std::unique_ptr<TBRFeed> AddNewFolder(const std::string& name, int focusedNodeId);

class TNewFolderForm : public TBRDialog {
    Q_OBJECT
public:
    TNewFolderForm(QWidget* parent, int focusedNodeId);
    std::string helpTopic() const override { return "folder"; }

    void setFolderName(const std::string& name);
    std::string folderName() const;
    // The folder OK added, or nothing.
    const TBRFeed* addedFolder() const { return added_.get(); }
    std::unique_ptr<TBRFeed> takeAddedFolder() { return std::move(added_); }

private:
    void onOk();

    int focusedNodeId_ = -1;
    std::unique_ptr<TBRFeed> added_;
    QLineEdit* ledFolderName_ = nullptr;
};

// Shows the New Folder dialog modally with an empty name. True when it was closed with OK;
// *newFolderId (when given) is the added folder's id, or -1 when nothing was added.
bool ShowNewFolderDialog(QWidget* parent, int focusedNodeId, int* newFolderId);

} // namespace brontle
