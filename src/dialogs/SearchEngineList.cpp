/*
 * Keeps the engines in a two-column table, name and address, one row per engine, and reports each
 * user edit through the changed signal. setEngines loads rows with the table's signals blocked,
 * and engines() reads them back trimmed. The buttons add, remove, swap and reset rows, and
 * updateButtons runs after each change of current cell or row count, so Remove, Move Up and Move
 * Down are enabled only where they can act.
 */
#include "dialogs/SearchEngineList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brontle {

namespace {

constexpr int kNameColumn = 0;
constexpr int kAddressColumn = 1;

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A cell never set has no item and reads as empty; text is trimmed, so "  Web  " reads as "Web".
QString CellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

} // namespace

TSearchEngineList::TSearchEngineList(QWidget* parent) : QWidget(parent) {
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("twSearchEngines"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Address (%s stands for the words)")});
    table_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setMinimumHeight(110);

    add_ = Button(this, "btnSearchEngineAdd", "Add");
    remove_ = Button(this, "btnSearchEngineRemove", "Remove");
    up_ = Button(this, "btnSearchEngineUp", "Move Up");
    down_ = Button(this, "btnSearchEngineDown", "Move Down");
    reset_ = Button(this, "btnSearchEngineReset", "Reset");
    reset_->setToolTip(QStringLiteral("Go back to the engines Brontle Reader comes with"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add_, remove_, up_, down_, reset_})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    // The new row goes last, becomes the current row on its name cell and is scrolled into view.
    connect(add_, &QPushButton::clicked, this, [this] {
        // A row to fill in: Apply refuses it until it has a name and an address with %s.
        addRow({"New search engine", "https://"});
        const int row = table_->rowCount() - 1;
        table_->setCurrentCell(row, kNameColumn);
        table_->scrollToItem(table_->item(row, kNameColumn));
        emit changed();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        // One engine always stays: "Search Web" needs one.
        if (table_->rowCount() <= 1 || table_->currentRow() < 0)
            return;
        table_->removeRow(table_->currentRow());
        updateButtons();
        emit changed();
    });
    connect(up_, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    // setEngines loads silently, so changed is emitted here, once for the whole reset.
    connect(reset_, &QPushButton::clicked, this, [this] {
        setEngines(DefaultSearchEngines());
        emit changed();
    });
    // Any in-place edit of a cell counts as a change.
    connect(table_, &QTableWidget::itemChanged, this, [this] { emit changed(); });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
    updateButtons();
}

void TSearchEngineList::setEngines(const std::vector<TSearchEngine>& engines) {
    {
        // Keeps loading from counting as an edit: itemChanged and currentCellChanged stay silent
        // until every row is in.
        const QSignalBlocker quiet(table_);
        table_->setRowCount(0);
        for (const TSearchEngine& engine : engines)
            addRow(engine);
    }
    // With no engines the table has no current row, which leaves Remove, Move Up and Move Down
    // disabled.
    if (table_->rowCount() > 0)
        table_->setCurrentCell(0, kNameColumn);
    updateButtons();
}

std::vector<TSearchEngine> TSearchEngineList::engines() const {
    std::vector<TSearchEngine> out;
    for (int row = 0; row < table_->rowCount(); ++row) {
        TSearchEngine engine{CellText(table_, row, kNameColumn).toStdString(),
                             CellText(table_, row, kAddressColumn).toStdString()};
        if (!engine.name.empty() || !engine.address.empty())
            out.push_back(std::move(engine));
    }
    return out;
}

// Appends at the end and leaves the current row to the caller.
void TSearchEngineList::addRow(const TSearchEngine& engine) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, kNameColumn, new QTableWidgetItem(QString::fromStdString(engine.name)));
    table_->setItem(row, kAddressColumn,
                    new QTableWidgetItem(QString::fromStdString(engine.address)));
    updateButtons();
}

// Swaps the current row's items with those of the row `by` steps away, -1 for up and 1 for down;
// row 0 moved by -1 gives target -1 and nothing happens, as with no current row.
void TSearchEngineList::moveCurrent(int by) {
    const int row = table_->currentRow();
    const int target = row + by;
    if (row < 0 || target < 0 || target >= table_->rowCount())
        return;
    {
        // takeItem empties both cells before setItem refills each with the other's item, so
        // neither item is deleted; blocking signals keeps the swap from being reported cell by
        // cell.
        const QSignalBlocker quiet(table_);
        for (int column : {kNameColumn, kAddressColumn}) {
            QTableWidgetItem* moving = table_->takeItem(row, column);
            QTableWidgetItem* other = table_->takeItem(target, column);
            table_->setItem(target, column, moving);
            table_->setItem(row, column, other);
        }
    }
    // The selection follows the moved row, keeping its column, or column 0 when none was current.
    table_->setCurrentCell(target, table_->currentColumn() < 0 ? 0 : table_->currentColumn());
    updateButtons();
    emit changed();
}

// Remove needs a current row and at least two rows, as the Remove handler does; Up needs a row
// above and Down a row below.
void TSearchEngineList::updateButtons() {
    const int row = table_->currentRow();
    const int rows = table_->rowCount();
    remove_->setEnabled(row >= 0 && rows > 1);
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row + 1 < rows);
}

} // namespace brontle
