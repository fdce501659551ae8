#pragma once
// The Folder Properties dialog: title, description and whether the folder shows only its own
// items or those of its subfolders too.
#include "dialogs/DialogSupport.h"
#include "store/BRFeeds.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

namespace brontle {

// Feed.FolderDisplayOption of a folder.
enum TFolderDisplayOption : int {
    fdoFollowDefault = 0,     // "Override folder display" off
    fdoOnlyThisFolder = 1,    // "Only items in this folder"
    fdoIncludeSubfolders = 2, // "Items in this folder and subfolders"
};

// What the dialog's controls hold.
struct TFolderPropertiesValues {
    std::string title;              // edTitle
    std::string description;        // edDescription
    bool overrideDisplay = false;   // cbOverrideFolderDisplay
    bool itemsInSubfolders = false; // rbItemsInSubfolders (else rbItemsInThisFolder)
    bool operator==(const TFolderPropertiesValues&) const = default;
};

// The check box and radio buttons for a stored display option: 0 off with "Only items in this
// folder"; 1 on with that; anything else on with "Items in this folder and subfolders".
void SetFolderDisplayControls(int displayOption, TFolderPropertiesValues& values);
// The stored display option for the controls.
int FolderDisplayOptionOf(const TFolderPropertiesValues& values);

class TFolderPropertiesPresenter {
public:
    // Loads the folder row; when it cannot be loaded the values stay empty and false is returned.
    bool load(int nodeId);
    bool loaded() const { return loaded_; }
    const TFolderPropertiesValues& values() const { return values_; }

    // Sets the applied flag and saves title, description and display option. A folder whose
    // row could not be loaded is not written over (an error is raised instead).
    void apply(const TFolderPropertiesValues& edited);
    bool applied() const { return applied_; }
    const TBRFeed& folder() const { return folder_; }

private:
    TBRFeed folder_;
    TFolderPropertiesValues values_;
    bool loaded_ = false;
    bool applied_ = false;
};

class TFolderPropertiesForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TFolderPropertiesForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "folder, properties"; }

    // Loads the folder into the controls (the fields stay empty when it cannot be loaded).
    bool loadFolder(int nodeId);
    TFolderPropertiesValues currentValues() const;
    // Apply (also run by OK); false when saving failed (the error was reported).
    bool applyChanges();

    const TFolderPropertiesPresenter& presenter() const { return presenter_; }
    bool applied() const { return presenter_.applied(); }

private:
    void showValues(const TFolderPropertiesValues& values);
    void updateRadios();

    TFolderPropertiesPresenter presenter_;
    QTabWidget* pages_ = nullptr;
    QLineEdit* edTitle_ = nullptr;
    QPlainTextEdit* edDescription_ = nullptr;
    QCheckBox* cbOverrideFolderDisplay_ = nullptr;
    QRadioButton* rbItemsInThisFolder_ = nullptr;
    QRadioButton* rbItemsInSubfolders_ = nullptr;
};

// Shows the Folder Properties dialog of a folder modally.
TNodePropertiesResult ShowFolderPropertiesDialog(QWidget* parent, int nodeId);

} // namespace brontle
