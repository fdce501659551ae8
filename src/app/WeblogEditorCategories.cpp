/*
 * Shows a weblog account's stored categories as a check list in a modal dialog and writes the
 * checked ones back. FillList rebuilds the list from LoadWeblogCategories, keeps each category's
 * server id in a custom item role and checks the categories whose id is in chosen.ids. Refresh
 * fetches the categories from the server through a weblog proxy, stores them with
 * ReplaceCategories and refills the list. chosen is changed only on OK.
 */
#include "app/WeblogEditorCategories.h"

#include "app/BusyCursor.h"
#include "dialogs/DialogSupport.h"
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogPost.h"
#include "weblog/BRWeblogProxyFactory.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brontle {

namespace {

// The role that holds the server id, while the item's text holds the name, so both can be read
// back after OK.
constexpr int kServerIdRole = Qt::UserRole + 1;

void FillList(QListWidget* list, int accountId, const std::vector<std::string>& checkedIds) {
    list->clear();
    for (const TBRWeblogCategory& category : LoadWeblogCategories(accountId)) {
        auto* entry = new QListWidgetItem(ToQ(category.categoryName), list);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setData(kServerIdRole, ToQ(category.categoryServerId));
        // Matching is by server id, not by name, so two categories that share a name are told
        // apart.
        const bool checked = std::find(checkedIds.begin(), checkedIds.end(),
                                       category.categoryServerId) != checkedIds.end();
        entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace

bool ChooseWeblogCategories(QWidget* parent, int accountId, TChosenCategories& chosen) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Available Categories"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Available Categories:"), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("clbCategories"));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* refresh =
        buttons->addButton(QStringLiteral("Refresh"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Captures by reference; this is sound because the button can only be clicked while exec below
    // keeps dialog, list and chosen alive.
    QObject::connect(refresh, &QPushButton::clicked, &dialog, [&] {
        auto account = LoadWeblogAccount(accountId);
        if (!account)
            return;
        TBusyCursor busy;
        try {
            auto proxy = MakeWeblogProxy(*account);
            TCategoryDetails categories = proxy->GetCategories();
            // A failed request leaves the stored categories as they were and shows the server's
            // fault; either way the list is refilled below.
            if (!proxy->Failed())
                ReplaceCategories(accountId, categories);
            else
                QMessageBox::warning(&dialog, dialog.windowTitle(), ToQ(proxy->LastFault()));
        } catch (const std::exception& error) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), QString::fromUtf8(error.what()));
        }
        // The refill checks the ids chosen when the dialog opened, so checks the user set before
        // Refresh are lost.
        FillList(list, accountId, chosen.ids);
    });
    FillList(list, accountId, chosen.ids);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Cleared before reading, so ids and names stay parallel: one pair for each checked row, in
    // list order.
    chosen = {};
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* entry = list->item(row);
        if (entry->checkState() != Qt::Checked)
            continue;
        chosen.ids.push_back(FromQ(entry->data(kServerIdRole).toString()));
        chosen.names.push_back(FromQ(entry->text()));
    }
    return true;
}

} // namespace brontle
