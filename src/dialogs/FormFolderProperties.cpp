/*
 * Edits a folder's title, description and display option in a tab dialog whose widgets are kept
 * apart from storage. The presenter loads the folder row by node id into a plain values struct,
 * and the form copies that struct into its controls. On Apply or OK, the form reads the controls
 * back into a struct, and the presenter maps it onto the row and saves it. The display option is
 * stored as one number but shown as a check box plus a radio choice, and the two free functions
 * convert between them. ShowFolderPropertiesDialog runs this cycle modally and returns the saved
 * fields only when a save succeeded.
 */
#include "dialogs/FormFolderProperties.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace brontle {

// Splits a stored option into check box and radio state. 0 gives unchecked with "only this
// folder", 1 gives checked with "only this folder", and any other value, such as 2 or an
// unexpected 7, gives checked with "subfolders".
void SetFolderDisplayControls(int displayOption, TFolderPropertiesValues& values) {
    values.overrideDisplay = displayOption != fdoFollowDefault;
    values.itemsInSubfolders =
        displayOption != fdoFollowDefault && displayOption != fdoOnlyThisFolder;
}

// Reverses SetFolderDisplayControls for 0, 1 and 2. The radio choice counts only while the
// override is on, so unchecked with "subfolders" selected still stores 0.
int FolderDisplayOptionOf(const TFolderPropertiesValues& values) {
    if (!values.overrideDisplay)
        return fdoFollowDefault;
    return values.itemsInSubfolders ? fdoIncludeSubfolders : fdoOnlyThisFolder;
}

// --- TFolderPropertiesPresenter ------------------------------------------------------------------

bool TFolderPropertiesPresenter::load(int nodeId) {
    folder_.id = nodeId;
    // Cleared first, so a failed load leaves empty values rather than those of a folder loaded
    // earlier.
    values_ = {};
    loaded_ = folder_.Load();
    if (!loaded_)
        return false;
    // The field is filled from the display title, but apply writes the edited text back to
    // userEditedTitle.
    values_.title = folder_.GetDisplayTitle();
    values_.description = folder_.description;
    SetFolderDisplayControls(folder_.displayOption, values_);
    return true;
}

void TFolderPropertiesPresenter::apply(const TFolderPropertiesValues& edited) {
    // Without the row's own values, saving would write the empty fields over the folder.
    if (!loaded_)
        throw std::runtime_error("The folder could not be loaded, so its properties cannot be "
                                 "saved.");
    folder_.userEditedTitle = edited.title;
    folder_.description = edited.description;
    folder_.displayOption = FolderDisplayOptionOf(edited);
    // If Save fails, the exception leaves applied_ and values_ unchanged, although folder_ already
    // holds the edited fields.
    if (!folder_.Save())
        throw std::runtime_error("The folder no longer exists, so its properties cannot be "
                                 "saved.");
    // Only a saved row may go into the caller's tree node.
    applied_ = true;
    // Keeps values_ in step with what was saved, so values() reports the stored state after a
    // successful apply.
    values_ = edited;
}

// --- TFolderPropertiesForm -----------------------------------------------------------------------

TFolderPropertiesForm::TFolderPropertiesForm(QWidget* parent) : TBRDialog(parent) {
    // Each page and control gets an object name, so findChild can reach it by that name.
    setObjectName(QStringLiteral("FolderPropertiesForm"));
    setWindowTitle(QStringLiteral("Folder Properties"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pcFolderProperties"));

    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    edTitle_ = new QLineEdit(general);
    edTitle_->setObjectName(QStringLiteral("edTitle"));
    edDescription_ = new QPlainTextEdit(general);
    edDescription_->setObjectName(QStringLiteral("edDescription"));
    auto* generalLayout = new QFormLayout(general);
    generalLayout->addRow(QStringLiteral("Title:"), edTitle_);
    generalLayout->addRow(QStringLiteral("Description:"), edDescription_);
    pages_->addTab(general, QStringLiteral("General"));

    auto* display = new QWidget;
    display->setObjectName(QStringLiteral("tsDisplay"));
    cbOverrideFolderDisplay_ = new QCheckBox(QStringLiteral("Override folder display"), display);
    cbOverrideFolderDisplay_->setObjectName(QStringLiteral("cbOverrideFolderDisplay"));
    rbItemsInThisFolder_ = new QRadioButton(QStringLiteral("Only items in this folder"), display);
    rbItemsInThisFolder_->setObjectName(QStringLiteral("rbItemsInThisFolder"));
    rbItemsInSubfolders_ =
        new QRadioButton(QStringLiteral("Items in this folder and subfolders"), display);
    rbItemsInSubfolders_->setObjectName(QStringLiteral("rbItemsInSubfolders"));
    auto* displayLayout = new QVBoxLayout(display);
    displayLayout->addWidget(cbOverrideFolderDisplay_);
    auto* radios = new QVBoxLayout;
    // The 20-pixel left margin indents the radios under the check box that enables them.
    radios->setContentsMargins(20, 0, 0, 0);
    radios->addWidget(rbItemsInThisFolder_);
    radios->addWidget(rbItemsInSubfolders_);
    displayLayout->addLayout(radios);
    displayLayout->addStretch();
    pages_->addTab(display, QStringLiteral("Display"));

    auto* btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // OK closes only when the save succeeded. On failure the error has been reported and the
    // dialog stays open with the edits intact.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (applyChanges())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Apply saves and keeps the dialog open. A later Cancel still leaves applied() true, so the
    // caller picks up the earlier save.
    connect(btnApply, &QPushButton::clicked, this, [this] { applyChanges(); });
    connect(cbOverrideFolderDisplay_, &QCheckBox::toggled, this, [this] { updateRadios(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pages_);
    main->addLayout(buttons);
    resize(420, 300);
    fixSize();
    // Empty values give the radios a consistent, disabled state before loadFolder runs.
    showValues({});
}

void TFolderPropertiesForm::showValues(const TFolderPropertiesValues& values) {
    edTitle_->setText(ToQ(values.title));
    edDescription_->setPlainText(ToQ(values.description));
    cbOverrideFolderDisplay_->setChecked(values.overrideDisplay);
    (values.itemsInSubfolders ? rbItemsInSubfolders_ : rbItemsInThisFolder_)->setChecked(true);
    // Called directly because setChecked emits toggled only on a change, so an unchanged check box
    // would leave the enablement stale.
    updateRadios();
}

void TFolderPropertiesForm::updateRadios() {
    const bool on = cbOverrideFolderDisplay_->isChecked();
    rbItemsInThisFolder_->setEnabled(on);
    rbItemsInSubfolders_->setEnabled(on);
}

bool TFolderPropertiesForm::loadFolder(int nodeId) {
    // Shown even when loading failed; the values are then the empty defaults that load left.
    const bool ok = presenter_.load(nodeId);
    showValues(presenter_.values());
    // Each load reopens the dialog on the General tab.
    pages_->setCurrentIndex(0);
    return ok;
}

TFolderPropertiesValues TFolderPropertiesForm::currentValues() const {
    TFolderPropertiesValues v;
    v.title = FromQ(edTitle_->text());
    v.description = FromQ(edDescription_->toPlainText());
    v.overrideDisplay = cbOverrideFolderDisplay_->isChecked();
    v.itemsInSubfolders = rbItemsInSubfolders_->isChecked();
    return v;
}

bool TFolderPropertiesForm::applyChanges() {
    // The controls are read at click time. An exception from apply is caught and reported, and the
    // call returns false.
    return runReportingErrors([this] { presenter_.apply(currentValues()); });
}

TNodePropertiesResult ShowFolderPropertiesDialog(QWidget* parent, int nodeId) {
    TFolderPropertiesForm form(parent);
    bool loaded = false;
    try {
        // load reports a missing row as false. Only exceptions reach this handler, and then the
        // dialog never opens and nothing is applied.
        loaded = form.loadFolder(nodeId);
    } catch (const std::exception& e) {
        ShowDialogError(parent, e.what());
        return {};
    }
    (void)loaded; // an unreadable row shows empty fields, as the dialog's own rule says
    // The result of exec is not used, because Apply may have saved before Cancel; applied()
    // decides what the caller gets.
    form.exec();
    TNodePropertiesResult result;
    result.applied = form.applied();
    if (result.applied) {
        // Copies from the presenter's row, which has been saved at least once when applied() is
        // true.
        const TBRFeed& folder = form.presenter().folder();
        result.userEditedTitle = folder.userEditedTitle;
        result.uri = folder.uri;
        result.displayOption = folder.displayOption;
    }
    return result;
}

} // namespace brontle
