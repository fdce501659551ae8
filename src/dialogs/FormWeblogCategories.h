#pragma once
// "Available Categories": the categories an account's weblog offers, as a check list, for the
// weblog editor to choose a post's categories from. "Refresh" asks the server for them again.
#include "dialogs/DialogSupport.h"
#include "weblog/BRXmlRpcClient.h"

#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace brontle {

// A post's categories: server ids and names, parallel.
struct TCategorySelection {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    bool operator==(const TCategorySelection&) const = default;
};

class TCategoriesForm : public TBRDialog {
    Q_OBJECT
public:
    TCategoriesForm(QWidget* parent, int accountId, TCategorySelection preselected,
                    std::optional<TXmlRpcTransportLimits> limits = std::nullopt);
    std::string helpTopic() const override { return "categories"; }

    // The stored categories, checked where their id is among the preselected ones.
    void reload();
    // "Refresh": the server's categories replace the stored ones, then reload.
    void refreshFromServer();
    // After OK: the checked entries in list order; otherwise the preselected ones.
    const TCategorySelection& selection() const { return selection_; }

private:
    void onOk();

    int accountId_;
    TCategorySelection preselected_;
    TCategorySelection selection_;
    std::vector<std::string> shownIds_; // the server id of each list entry
    std::optional<TXmlRpcTransportLimits> limits_;

    QListWidget* clbCategories_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnRefresh_ = nullptr;
};

// Shows the picker modally; on OK the selection becomes the checked entries and true is
// returned, on Cancel it stays as it was.
bool ShowCategoriesDialog(QWidget* parent, int accountId, TCategorySelection& selection,
                          std::optional<TXmlRpcTransportLimits> limits = std::nullopt);

} // namespace brontle
