/*
 * Builds the "Available Categories" check list from the categories stored for one account and
 * turns the checked entries into a selection of parallel ids and names. The constructor fills the
 * list through reload, and Refresh asks the server first, then reloads. shownIds_ holds the server
 * id of each list row, in row order, so that onOk can map a checked row back to its id. selection_
 * starts as the preselected categories and changes only on OK.
 */
#include "dialogs/FormWeblogCategories.h"

#include "dialogs/BusyCursor.h"

#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brontle {

// selection_ is initialised from preselected_, so a form closed with Cancel reports the
// preselection unchanged.
TCategoriesForm::TCategoriesForm(QWidget* parent, int accountId, TCategorySelection preselected,
                                 std::optional<TXmlRpcTransportLimits> limits)
    : TBRDialog(parent), accountId_(accountId), preselected_(std::move(preselected)),
      selection_(preselected_), limits_(std::move(limits)) {
    setObjectName(QStringLiteral("CategoriesForm"));
    setWindowTitle(QStringLiteral("Available Categories"));

    clbCategories_ = new QListWidget(this);
    clbCategories_->setObjectName(QStringLiteral("clbCategories"));
    auto* label = new QLabel(QStringLiteral("Available Categories:"), this);
    label->setBuddy(clbCategories_);
    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnRefresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    btnRefresh_->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnOk_, &QPushButton::clicked, this, &TCategoriesForm::onOk);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRefresh_, &QPushButton::clicked, this, &TCategoriesForm::refreshFromServer);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh_);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    auto* main = new QVBoxLayout(this);
    main->addWidget(label);
    main->addWidget(clbCategories_, 1);
    main->addLayout(buttons);
    setMinimumSize(300, 320);
    reload();
}

void TCategoriesForm::reload() {
    std::vector<TBRWeblogCategory> categories;
    // categories is assigned only when the load completes, so otherwise the list is cleared and
    // stays empty.
    runReportingErrors([&] { categories = LoadWeblogCategories(accountId_); });
    clbCategories_->clear();
    shownIds_.clear();
    for (const auto& category : categories) {
        auto* entry = new QListWidgetItem(ToQ(category.categoryName), clbCategories_);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        // A row is checked when its server id is among the preselected ids. Preselected ids the
        // stored list lacks are dropped from the shown choice.
        const bool chosen = std::find(preselected_.ids.begin(), preselected_.ids.end(),
                                      category.categoryServerId) != preselected_.ids.end();
        entry->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        // Pushed in the same order as the rows, so shownIds_[i] is row i's id.
        shownIds_.push_back(category.categoryServerId);
    }
}

void TCategoriesForm::refreshFromServer() {
    // A fault or lost connection is shown and keeps the categories stored so far.
    runReportingErrors([&] {
        TBusyCursor wait;
        RefreshWeblogCategories(accountId_, limits_);
    });
    // Reload runs even after a failed refresh, so the previously stored categories are shown
    // again.
    reload();
}

void TCategoriesForm::onOk() {
    // Starts from empty, so unchecked rows and stale preselected ids leave the selection.
    selection_ = {};
    for (int i = 0; i < clbCategories_->count(); ++i) {
        QListWidgetItem* entry = clbCategories_->item(i);
        if (entry->checkState() != Qt::Checked)
            continue;
        selection_.ids.push_back(shownIds_[static_cast<std::size_t>(i)]);
        // The name is taken from the row text, which reload set from the category name.
        selection_.names.push_back(FromQ(entry->text()));
    }
    accept();
}

bool ShowCategoriesDialog(QWidget* parent, int accountId, TCategorySelection& selection,
                          std::optional<TXmlRpcTransportLimits> limits) {
    TCategoriesForm form(parent, accountId, selection, std::move(limits));
    if (form.exec() != QDialog::Accepted)
        return false;
    // The caller's selection is overwritten only when the dialog is accepted.
    selection = form.selection();
    return true;
}

} // namespace brontle
