/*
 * Shows one row per feed with its refresh state, errors and silence, and acts on the selected
 * feeds. reload reads the rows from ListFeedHealth and keeps each feed's id, home page, failing
 * and disabled flags and days of silence on its Feed cell. applyFilters then hides rows based on
 * those values, and updateButtons relabels and enables the buttons. Only selected rows that are
 * visible are acted on. Retry and Delete go through the caller's actions, Disable and Enable write
 * to the store directly, and Delete and the refresh toggle reload the table afterwards.
 */
#include "dialogs/FormFeedHealth.h"

#include "dialogs/OpenOutside.h"
#include "store/BRDatabase.h"
#include "store/BRFeedHealth.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace brontle {

namespace {

// Per-feed values are kept on the Feed column's item, so filters and buttons find them there
// whatever order sorting has put the rows in.
constexpr int kFeedIdRole = Qt::UserRole;
constexpr int kHomePageRole = Qt::UserRole + 1;
constexpr int kFailingRole = Qt::UserRole + 2;
constexpr int kDisabledRole = Qt::UserRole + 3;
// Days since the last new item; -1 when no item is known.
constexpr int kDaysRole = Qt::UserRole + 4;

// A cell that sorts by a number, not by its text.
QTableWidgetItem* NumberCell(int value, const QString& text) {
    // The number goes in first; non-empty text then replaces it as the display value, as with "-"
    // in the days column.
    auto* cell = new QTableWidgetItem;
    cell->setData(Qt::DisplayRole, value);
    if (!text.isEmpty())
        cell->setData(Qt::DisplayRole, text);
    return cell;
}

// Dates sort by their text: "yyyy-MM-dd hh:mm" sorts in time order.
QString SortableDate(double dateTime) {
    // The value counts days from 30 December 1899, with the time of day as the fraction, so 1.5
    // gives 1899-12-31 12:00. A value of 0 means no date and shows "-".
    if (dateTime == 0)
        return QStringLiteral("-");
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return base.addMSecs(static_cast<qint64>(dateTime * 86400000.0))
        .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QString ErrorText(const TBRFeedHealth& health) {
    // The last error takes precedence over a move note; a feed with neither shows an empty cell.
    if (!health.lastError.empty())
        return ToQ(health.lastError);
    if (!health.movedFrom.empty())
        return QStringLiteral("Moved from %1 on %2")
            .arg(ToQ(health.movedFrom), SortableDate(health.movedAt));
    return {};
}

} // namespace

TFeedHealthForm::TFeedHealthForm(TFeedHealthActions actions, QWidget* parent)
    : TBRDialog(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("FeedHealthForm"));
    setWindowTitle(QStringLiteral("Feed Health"));
    // Only openOutside gets a default; when retry or remove is missing, updateButtons keeps that
    // button disabled.
    if (!actions_.openOutside)
        actions_.openOutside = OpenOutside;

    table_ = new QTableWidget(0, kColumnCount, this);
    table_->setObjectName(QStringLiteral("tblFeeds"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Feed"), QStringLiteral("Folder"),
                                       QStringLiteral("State"), QStringLiteral("Last success"),
                                       QStringLiteral("Error"), QStringLiteral("Failures in a row"),
                                       QStringLiteral("Days since new item"),
                                       QStringLiteral("Address")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSortingEnabled(true);
    table_->setMinimumSize(900, 360);

    cbFailingOnly_ = new QCheckBox(QStringLiteral("&Failing only"), this);
    cbFailingOnly_->setObjectName(QStringLiteral("cbFailingOnly"));
    cbSilent_ = new QCheckBox(QStringLiteral("&Silent for more than"), this);
    cbSilent_->setObjectName(QStringLiteral("cbSilent"));
    seSilentDays_ = new QSpinBox(this);
    seSilentDays_->setObjectName(QStringLiteral("seSilentDays"));
    seSilentDays_->setRange(0, 3650);
    seSilentDays_->setValue(30);
    auto* days = new QLabel(QStringLiteral("days"), this);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnRetry_ = button("btnRetry", QStringLiteral("&Retry"));
    btnDisable_ = button("btnDisable", QStringLiteral("&Disable Refresh"));
    btnDelete_ = button("btnDelete", QStringLiteral("De&lete"));
    btnOpenHomePage_ = button("btnOpenHomePage", QStringLiteral("Open &Home Page"));
    auto* btnClose = button("btnClose", QStringLiteral("Close"));

    connect(cbFailingOnly_, &QCheckBox::toggled, this, &TFeedHealthForm::applyFilters);
    connect(cbSilent_, &QCheckBox::toggled, this, &TFeedHealthForm::applyFilters);
    connect(seSilentDays_, &QSpinBox::valueChanged, this, &TFeedHealthForm::applyFilters);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &TFeedHealthForm::updateButtons);
    connect(btnRetry_, &QPushButton::clicked, this, &TFeedHealthForm::retrySelected);
    connect(btnDisable_, &QPushButton::clicked, this, &TFeedHealthForm::toggleDisabledSelected);
    connect(btnDelete_, &QPushButton::clicked, this, &TFeedHealthForm::deleteSelected);
    connect(btnOpenHomePage_, &QPushButton::clicked, this, &TFeedHealthForm::openHomePages);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* filters = new QHBoxLayout;
    filters->addWidget(cbFailingOnly_);
    filters->addSpacing(16);
    filters->addWidget(cbSilent_);
    filters->addWidget(seSilentDays_);
    filters->addWidget(days);
    filters->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnRetry_, btnDisable_, btnDelete_, btnOpenHomePage_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addLayout(filters);
    main->addWidget(table_);
    main->addLayout(buttons);

    reload();
}

void TFeedHealthForm::reload() {
    std::vector<TBRFeedHealthRow> rows;
    // A failed listing is reported and leaves rows empty, so the table ends up cleared.
    runReportingErrors([&] { rows = ListFeedHealth(); });
    const double now = DatabaseNow();
    // Sorting is off while filling. With it on, each setItem could re-sort and move the row being
    // filled, so later cells would land in other rows.
    table_->setSortingEnabled(false);
    table_->clearContents();
    table_->setRowCount(static_cast<int>(rows.size()));
    int r = 0;
    for (const TBRFeedHealthRow& row : rows) {
        const TBRFeedHealth& health = row.health;
        const std::optional<int> days = DaysSince(health.newestItem, now);
        // A feed without a title is listed by its address.
        auto* feed = new QTableWidgetItem(ToQ(row.title.empty() ? row.address : row.title));
        feed->setData(kFeedIdRole, health.feedId);
        feed->setData(kHomePageRole, ToQ(row.homePage));
        feed->setData(kFailingRole, health.failures > 0);
        feed->setData(kDisabledRole, health.refreshDisabled);
        feed->setData(kDaysRole, days.value_or(-1));
        table_->setItem(r, colFeed, feed);
        table_->setItem(r, colFolder, new QTableWidgetItem(ToQ(row.folder)));
        table_->setItem(r, colState, new QTableWidgetItem(ToQ(std::string(HealthState(health)))));
        table_->setItem(r, colLastSuccess, new QTableWidgetItem(SortableDate(health.lastSuccess)));
        auto* error = new QTableWidgetItem(ErrorText(health));
        // The tooltip with the failing-since date and the last HTTP status is set only for feeds
        // that are failing now.
        if (health.failures > 0)
            error->setToolTip(QStringLiteral("Failing since %1 (HTTP status %2)")
                                  .arg(SortableDate(health.failingSince))
                                  .arg(health.lastStatus));
        table_->setItem(r, colError, error);
        table_->setItem(r, colFailures, NumberCell(health.failures, {}));
        table_->setItem(r, colDaysSilent,
                        days ? NumberCell(*days, {}) : NumberCell(-1, QStringLiteral("-")));
        table_->setItem(r, colAddress, new QTableWidgetItem(ToQ(row.address)));
        ++r;
    }
    table_->setSortingEnabled(true);
    table_->resizeColumnsToContents();
    // Filters are applied again because the new rows all start unhidden.
    applyFilters();
}

void TFeedHealthForm::applyFilters() {
    const bool failingOnly = cbFailingOnly_->isChecked();
    const bool silentOnly = cbSilent_->isChecked();
    const int silentDays = seSilentDays_->value();
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QTableWidgetItem* feed = table_->item(r, colFeed);
        if (feed == nullptr)
            continue;
        const int days = feed->data(kDaysRole).toInt();
        // A row must pass both filters. For example, with a limit of 30 days, a feed silent for 30
        // days is hidden and one silent for 31 is shown.
        bool shown = true;
        if (failingOnly && !feed->data(kFailingRole).toBool())
            shown = false;
        // A feed that never brought an item is as silent as can be.
        if (silentOnly && days >= 0 && days <= silentDays)
            shown = false;
        table_->setRowHidden(r, !shown);
    }
    updateButtons();
}

std::vector<int> TFeedHealthForm::selectedFeedIds() const {
    // A set gives each selected row once, in row order; rows hidden by the filters are skipped
    // even while they are still selected.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        if (!table_->isRowHidden(index.row()))
            rows.insert(index.row());
    std::vector<int> ids;
    for (int r : rows)
        ids.push_back(table_->item(r, colFeed)->data(kFeedIdRole).toInt());
    return ids;
}

void TFeedHealthForm::updateButtons() {
    const std::vector<int> ids = selectedFeedIds();
    // The label turns to Enable only when the selection is not empty and every selected row,
    // hidden ones included, is disabled.
    bool allDisabled = !ids.empty();
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        if (!table_->item(index.row(), colFeed)->data(kDisabledRole).toBool())
            allDisabled = false;
    btnDisable_->setText(allDisabled ? QStringLiteral("&Enable Refresh")
                                     : QStringLiteral("&Disable Refresh"));
    btnRetry_->setEnabled(!ids.empty() && actions_.retry);
    btnDisable_->setEnabled(!ids.empty());
    btnDelete_->setEnabled(!ids.empty() && actions_.remove);
    btnOpenHomePage_->setEnabled(!ids.empty());
}

void TFeedHealthForm::retrySelected() {
    // Retry hands the ids to the caller's action and does not reload, so new results appear only
    // at a later reload.
    if (const std::vector<int> ids = selectedFeedIds(); !ids.empty() && actions_.retry)
        actions_.retry(ids);
}

void TFeedHealthForm::toggleDisabledSelected() {
    const std::vector<int> ids = selectedFeedIds();
    if (ids.empty())
        return;
    // The direction comes from the label that updateButtons set: Enable turns refresh back on, and
    // any other label turns it off.
    const bool enable = btnDisable_->text() == QStringLiteral("&Enable Refresh");
    // If one feed throws, the loop ends for the remaining feeds and the error is reported, and the
    // table is still reloaded.
    runReportingErrors([&] {
        for (int id : ids)
            SetRefreshDisabled(id, !enable);
    });
    reload();
}

void TFeedHealthForm::deleteSelected() {
    const std::vector<int> ids = selectedFeedIds();
    if (ids.empty() || !actions_.remove)
        return;
    // The remove action does the deleting; the table is then reloaded from the store.
    actions_.remove(ids);
    reload();
}

void TFeedHealthForm::openHomePages() {
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        if (!table_->isRowHidden(index.row()))
            rows.insert(index.row());
    for (int r : rows) {
        // Uses the same visible-row rule as selectedFeedIds; rows whose home page gives an empty
        // URL are skipped.
        const QUrl url = OpenableUrl(table_->item(r, colFeed)->data(kHomePageRole).toString());
        if (!url.isEmpty())
            actions_.openOutside(url);
    }
}

void ShowFeedHealthDialog(QWidget* parent, TFeedHealthActions actions) {
    TFeedHealthForm form(std::move(actions), parent);
    // The result of exec is not used, because every change is made while the dialog is open.
    form.exec();
}

} // namespace brontle
