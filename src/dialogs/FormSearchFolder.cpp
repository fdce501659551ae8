/*
 * Holds two dialogs for search folders. The New dialog takes keywords, enables OK only while they
 * are not empty, and on confirm adds the folder through AddSearchFolder, keeping the result in
 * added_ for ShowNewSearchFolderDialog to report. The Properties dialog loads a folder by node id
 * into folder_ and shows its display title and its description as the keywords. Apply or OK then
 * writes the edited title and keywords back with Save, and applied_ records that at least one save
 * succeeded. Both dialogs report failures through runReportingErrors and stay open when a save
 * fails.
 */
#include "dialogs/FormSearchFolder.h"

#include "store/BRSearch.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace brontle {

namespace {

// The leading stretch pushes the buttons to the right edge of the row.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

// The object name lets code find the button by name with findChild.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// --- New Search Folder ---------------------------------------------------------------------------

TNewSearchFolderForm::TNewSearchFolderForm(QWidget* parent) : TBRDialog(parent) {
    setObjectName(QStringLiteral("NewSearchFolderForm"));
    setWindowTitle(QStringLiteral("New Search Folder"));

    auto* label = new QLabel(QStringLiteral("Enter search keywords:"), this);
    ledSearchKeywords_ = new QLineEdit(this);
    ledSearchKeywords_->setObjectName(QStringLiteral("ledSearchKeywords"));
    ledSearchKeywords_->setMinimumWidth(300);
    label->setBuddy(ledSearchKeywords_);
    btnOk_ = Button(this, "btnOk", "OK");
    btnOk_->setDefault(true);
    QPushButton* btnCancel = Button(this, "btnCancel", "Cancel");
    // OK goes through confirm so the folder is added before the dialog closes, not just accepted.
    connect(btnOk_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ledSearchKeywords_, &QLineEdit::textChanged, this, [this] { updateOk(); });

    auto* main = new QVBoxLayout(this);
    main->addWidget(label);
    main->addWidget(ledSearchKeywords_);
    main->addLayout(ButtonRow({btnOk_, btnCancel}));
    fixSize();
    // At construction the edit is empty, so OK starts disabled.
    updateOk();
    ledSearchKeywords_->setFocus();
}

// The state and focus are set again once the dialog is visible, since text set before showing may
// have changed and focus is only fully applied to a visible window.
void TNewSearchFolderForm::showEvent(QShowEvent* event) {
    TBRDialog::showEvent(event);
    updateOk();
    ledSearchKeywords_->setFocus();
}

void TNewSearchFolderForm::updateOk() {
    btnOk_->setEnabled(!ledSearchKeywords_->text().isEmpty());
}

bool TNewSearchFolderForm::okEnabled() const {
    return btnOk_->isEnabled();
}

void TNewSearchFolderForm::setKeywords(const std::string& keywords) {
    ledSearchKeywords_->setText(ToQ(keywords));
}

std::string TNewSearchFolderForm::keywords() const {
    return FromQ(ledSearchKeywords_->text());
}

bool TNewSearchFolderForm::confirm() {
    // The default button answers Enter even while it is shown disabled.
    if (!okEnabled())
        return false;
    // runReportingErrors returns false when AddSearchFolder throws. The dialog then stays open and
    // added_ is left unchanged.
    if (!runReportingErrors([this] { added_ = AddSearchFolder(keywords()); }))
        return false;
    accept();
    return true;
}

bool ShowNewSearchFolderDialog(QWidget* parent, int* addedId) {
    TNewSearchFolderForm form(parent);
    form.setKeywords(std::string());
    const bool ok = form.exec() == QDialog::Accepted;
    // Reports -1 when the dialog was cancelled or no folder was added, so callers need not check
    // ok to read addedId.
    if (addedId)
        *addedId = form.addedFolder() ? form.addedFolder()->id : -1;
    return ok;
}

// --- Search Folder Properties --------------------------------------------------------------------

TSearchFolderPropertiesForm::TSearchFolderPropertiesForm(QWidget* parent) : TBRDialog(parent) {
    setObjectName(QStringLiteral("SearchFolderPropertiesForm"));
    setWindowTitle(QStringLiteral("Search Folder Properties"));

    edTitle_ = new QLineEdit(this);
    edTitle_->setObjectName(QStringLiteral("edTitle"));
    edTitle_->setMinimumWidth(300);
    edSearchKeywords_ = new QLineEdit(this);
    edSearchKeywords_->setObjectName(QStringLiteral("edSearchKeywords"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Title:"), edTitle_);
    fields->addRow(QStringLiteral("Search keywords:"), edSearchKeywords_);

    QPushButton* btnOk = Button(this, "btnOk", "OK");
    btnOk->setDefault(true);
    QPushButton* btnCancel = Button(this, "btnCancel", "Cancel");
    QPushButton* btnApply = Button(this, "btnApply", "Apply");
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (applyChanges())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] { applyChanges(); });

    auto* main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addLayout(ButtonRow({btnOk, btnCancel, btnApply}));
    fixSize();
}

bool TSearchFolderPropertiesForm::loadFolder(int nodeId) {
    // If Load fails, both fields are cleared and loaded_ stays false, and applyChanges later
    // refuses to save.
    folder_.id = nodeId;
    loaded_ = folder_.Load();
    setTitleText(loaded_ ? folder_.GetDisplayTitle() : std::string());
    setKeywordsText(loaded_ ? folder_.description : std::string());
    return loaded_;
}

std::string TSearchFolderPropertiesForm::titleText() const {
    return FromQ(edTitle_->text());
}

std::string TSearchFolderPropertiesForm::keywordsText() const {
    return FromQ(edSearchKeywords_->text());
}

void TSearchFolderPropertiesForm::setTitleText(const std::string& title) {
    edTitle_->setText(ToQ(title));
}

void TSearchFolderPropertiesForm::setKeywordsText(const std::string& keywords) {
    edSearchKeywords_->setText(ToQ(keywords));
}

// Returns false when either throw fires, so the OK handler keeps the dialog open. applied_ stays
// true after any earlier successful Apply.
bool TSearchFolderPropertiesForm::applyChanges() {
    return runReportingErrors([this] {
        // Without the row's own values, saving would write empty fields over the folder.
        if (!loaded_)
            throw std::runtime_error("The search folder could not be loaded, so its properties "
                                     "cannot be saved.");
        folder_.userEditedTitle = titleText();
        folder_.description = keywordsText();
        if (!folder_.Save())
            throw std::runtime_error("The search folder no longer exists, so its properties "
                                     "cannot be saved.");
        applied_ = true;
    });
}

TSearchFolderPropertiesResult ShowSearchFolderPropertiesDialog(QWidget* parent, int nodeId) {
    TSearchFolderPropertiesForm form(parent);
    // Load may throw before the form is shown, so the error is reported against the parent and a
    // default-constructed result is returned.
    try {
        form.loadFolder(nodeId);
    } catch (const std::exception& e) {
        ShowDialogError(parent, e.what());
        return {};
    }
    // The exec result is ignored: Apply followed by Cancel still reports the applied values,
    // because only applied() decides.
    form.exec();
    TSearchFolderPropertiesResult result;
    result.applied = form.applied();
    if (result.applied) {
        result.userEditedTitle = form.folder().userEditedTitle;
        result.query = form.folder().description;
    }
    return result;
}

} // namespace brontle
