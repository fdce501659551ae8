#pragma once
// The two dialogs of search folders: "New Search Folder" (the keywords of a new search folder
// under "Search Folders") and "Search Folder Properties" (its title and keywords).
#include "dialogs/DialogSupport.h"
#include "store/BRFeeds.h"

#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace brontle {

class TNewSearchFolderForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TNewSearchFolderForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "new search folder"; }

    void setKeywords(const std::string& keywords);
    std::string keywords() const;
    // OK is offered only while the field holds something (blanks count: they add nothing).
    bool okEnabled() const;
    // OK: adds the search folder as the last child of "Search Folders" and closes. False when
    // the store refused (the error was reported and the dialog stays open).
    bool confirm();
    // The search folder OK added; nothing for blank keywords.
    const TBRFeed* addedFolder() const { return added_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateOk();

    std::unique_ptr<TBRFeed> added_;
    QLineEdit* ledSearchKeywords_ = nullptr;
    QPushButton* btnOk_ = nullptr;
};

// Shows "New Search Folder" modally with an empty field. True when closed with OK;
// *addedId (when given) is the new node's id, or -1 when nothing was added.
bool ShowNewSearchFolderDialog(QWidget* parent, int* addedId);

// What the caller takes into the tree node after the properties dialog.
struct TSearchFolderPropertiesResult {
    bool applied = false;
    std::string userEditedTitle;
    std::string query;
};

class TSearchFolderPropertiesForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TSearchFolderPropertiesForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "search folder"; }

    // Loads the row into the fields; false (fields empty) when it cannot be read.
    bool loadFolder(int nodeId);
    std::string titleText() const;
    std::string keywordsText() const;
    void setTitleText(const std::string& title);
    void setKeywordsText(const std::string& keywords);
    // Apply (also run by OK): the title field becomes the user title and the keywords field the
    // query. False when saving failed (the error was reported).
    bool applyChanges();
    bool applied() const { return applied_; }
    const TBRFeed& folder() const { return folder_; }

private:
    TBRFeed folder_;
    bool loaded_ = false;
    bool applied_ = false;
    QLineEdit* edTitle_ = nullptr;
    QLineEdit* edSearchKeywords_ = nullptr;
};

// Shows "Search Folder Properties" of a search folder modally.
TSearchFolderPropertiesResult ShowSearchFolderPropertiesDialog(QWidget* parent, int nodeId);

} // namespace brontle
