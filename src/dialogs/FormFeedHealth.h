#pragma once
// Tools > Feed Health...: every subscribed feed with how its refreshes have gone, sortable by any
// column, filtered to the failing ones or to those silent for more than some days, with bulk
// Retry, Disable refresh, Delete and Open Home Page for the selected feeds.
#include "dialogs/DialogSupport.h"

#include <QUrl>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace brontle {

// What the dialog asks of the window; each may be left empty, which disables its button.
struct TFeedHealthActions {
    // Refreshes the feeds now.
    std::function<void(const std::vector<int>& feedIds)> retry;
    // Deletes the feeds as the tree's Delete does; the dialog reloads afterwards.
    std::function<void(const std::vector<int>& feedIds)> remove;
    // Hands a web address to the desktop (OpenOutside by default).
    std::function<bool(const QUrl& url)> openOutside;
};

class TFeedHealthForm : public TBRDialog {
    Q_OBJECT
public:
    // The table's columns, in their order.
    enum Column {
        colFeed,
        colFolder,
        colState,
        colLastSuccess,
        colError,
        colFailures,
        colDaysSilent,
        colAddress,
        kColumnCount
    };

    explicit TFeedHealthForm(TFeedHealthActions actions, QWidget* parent = nullptr);
    std::string helpTopic() const override { return "feed health"; }

    // Reads the feeds again from the store and applies the filters.
    void reload();
    // The ids of the selected rows that are shown, in table order.
    std::vector<int> selectedFeedIds() const;

    QTableWidget* table() const { return table_; }

private:
    void applyFilters();
    void updateButtons();
    void retrySelected();
    void toggleDisabledSelected();
    void deleteSelected();
    void openHomePages();

    TFeedHealthActions actions_;
    QTableWidget* table_ = nullptr;
    QCheckBox* cbFailingOnly_ = nullptr;
    QCheckBox* cbSilent_ = nullptr;
    QSpinBox* seSilentDays_ = nullptr;
    QPushButton* btnRetry_ = nullptr;
    QPushButton* btnDisable_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    QPushButton* btnOpenHomePage_ = nullptr;
};

// Shows the dialog modally.
void ShowFeedHealthDialog(QWidget* parent, TFeedHealthActions actions);

} // namespace brontle
