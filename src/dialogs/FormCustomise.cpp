/*
 * Lets the user edit tool bar contents and command keys on copies of the command and bar lists
 * passed to the dialog. Each edit changes the copy first, either a bar's entries or a command's
 * keys. It then redraws its page from the copies with showBar or showKeys and calls the matching
 * hook if one is set, so the list and table widgets hold no state of their own. List and table
 * items carry the command id under kIdRole, which is how a selection leads back to commands_ and
 * bars_. Keys that more than one command has are found by KeyConflicts and shown in red and in the
 * text under the table.
 */
#include "dialogs/FormCustomise.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace brontle {

namespace {

// Item data role that holds the command id, or kBarSeparator for a separator, on list and table
// items; handlers read it back to find the command.
constexpr int kIdRole = Qt::UserRole + 1;

// Auto-default is off, so pressing Enter in the dialog does not press whichever of these buttons
// had focus.
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Groups commands by the portable text of their keys and skips commands with no keys. The map
// keeps the groups ordered by that text, so conflicts come out in key-text order with ids in
// commands order. Every command counts, bindable or not. Example: A and B on Ctrl+R and C on
// Ctrl+N give one conflict, Ctrl+R with [A, B].
std::vector<std::pair<QKeySequence, QStringList>>
KeyConflicts(const std::vector<TCustomiseCommand>& commands) {
    std::map<QString, std::pair<QKeySequence, QStringList>> byKey;
    for (const TCustomiseCommand& c : commands) {
        if (c.keys.isEmpty())
            continue;
        auto& entry = byKey[c.keys.toString(QKeySequence::PortableText)];
        entry.first = c.keys;
        entry.second << c.id;
    }
    std::vector<std::pair<QKeySequence, QStringList>> conflicts;
    for (auto& [text, entry] : byKey)
        if (entry.second.size() > 1)
            conflicts.push_back(entry);
    return conflicts;
}

TCustomiseForm::TCustomiseForm(std::vector<TCustomiseCommand> commands,
                               std::vector<TCustomiseBar> bars, TCustomiseHooks hooks,
                               QWidget* parent)
    : TBRDialog(parent), commands_(std::move(commands)), bars_(std::move(bars)),
      hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("CustomiseForm"));
    setWindowTitle(QStringLiteral("Customise"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcCustomise"));
    auto* barsPage = new QWidget(tabs);
    auto* keysPage = new QWidget(tabs);
    buildBarsPage(barsPage);
    buildKeyboardPage(keysPage);
    tabs->addTab(barsPage, QStringLiteral("&Toolbars"));
    tabs->addTab(keysPage, QStringLiteral("&Keyboard"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("btnClose"));
    // The Close button carries the reject role. It accepts because every change has already gone
    // out through the hooks, so there is nothing to discard.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Changes take effect at once and are kept for the next start."), this);
    note->setWordWrap(true);
    layout->addWidget(tabs);
    layout->addWidget(note);
    layout->addWidget(buttons);
    resize(620, 460);
    // The combo box was filled before its signal was connected, so the first bar has to be shown
    // here.
    if (!bars_.empty())
        selectBar(0);
    showKeys();
}

const TCustomiseCommand* TCustomiseForm::command(const QString& id) const {
    const int index = commandIndex(id);
    return index < 0 ? nullptr : &commands_[std::size_t(index)];
}

// Linear search by id; the first match wins, and -1 means the id is unknown.
int TCustomiseForm::commandIndex(const QString& id) const {
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i].id == id)
            return int(i);
    return -1;
}

// --- Tool bars -------------------------------------------------------------------------------

void TCustomiseForm::buildBarsPage(QWidget* page) {
    cbBar_ = new QComboBox(page);
    cbBar_->setObjectName(QStringLiteral("cbBar"));
    for (const TCustomiseBar& bar : bars_)
        cbBar_->addItem(bar.title);
    connect(cbBar_, &QComboBox::currentIndexChanged, this, &TCustomiseForm::selectBar);

    lbOnBar_ = new QListWidget(page);
    lbOnBar_->setObjectName(QStringLiteral("lbOnBar"));
    lbAvailable_ = new QListWidget(page);
    lbAvailable_->setObjectName(QStringLiteral("lbAvailable"));
    // The separator is always the first available entry and may be added any number of times.
    auto* separator = new QListWidgetItem(QStringLiteral("--- Separator ---"), lbAvailable_);
    separator->setData(kIdRole, QString::fromLatin1(kBarSeparator));
    for (const TCustomiseCommand& c : commands_) {
        if (!c.onBars)
            continue;
        auto* item = new QListWidgetItem(c.icon, c.caption, lbAvailable_);
        item->setData(kIdRole, c.id);
    }

    QPushButton* add = Button(page, "btnAdd", QStringLiteral("&Add >"));
    QPushButton* remove = Button(page, "btnRemove", QStringLiteral("< &Remove"));
    QPushButton* up = Button(page, "btnUp", QStringLiteral("Move &Up"));
    QPushButton* down = Button(page, "btnDown", QStringLiteral("Move &Down"));
    QPushButton* reset = Button(page, "btnResetBar", QStringLiteral("Re&set Bar"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = lbAvailable_->currentItem())
            addToBar(item->data(kIdRole).toString());
    });
    connect(lbAvailable_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { addToBar(item->data(kIdRole).toString()); });
    // With nothing selected, currentRow is -1, which the range checks in removeFromBar and
    // moveInBar reject.
    connect(remove, &QPushButton::clicked, this, [this] { removeFromBar(lbOnBar_->currentRow()); });
    connect(up, &QPushButton::clicked, this, [this] { moveInBar(lbOnBar_->currentRow(), -1); });
    connect(down, &QPushButton::clicked, this, [this] { moveInBar(lbOnBar_->currentRow(), +1); });
    connect(reset, &QPushButton::clicked, this, &TCustomiseForm::resetBar);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {add, remove, up, down})
        middle->addWidget(b);
    middle->addStretch();
    middle->addWidget(reset);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Available commands:"), page));
    left->addWidget(lbAvailable_);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("On this bar:"), page));
    right->addWidget(lbOnBar_);
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Bar:"), page));
    top->addWidget(cbBar_, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(lists);
}

void TCustomiseForm::selectBar(int index) {
    if (index < 0 || index >= int(bars_.size()))
        return;
    bar_ = index;
    // The comparison ends the re-entry. setCurrentIndex emits currentIndexChanged, which calls
    // selectBar again, and that inner call finds the combo box already at index and only redraws.
    if (cbBar_->currentIndex() != index)
        cbBar_->setCurrentIndex(index);
    showBar();
}

void TCustomiseForm::showBar() {
    lbOnBar_->clear();
    for (const QString& id : bars_[std::size_t(bar_)].entries) {
        auto* item = new QListWidgetItem(lbOnBar_);
        item->setData(kIdRole, id);
        if (id == QLatin1String(kBarSeparator)) {
            item->setText(QStringLiteral("--- Separator ---"));
        } else if (const TCustomiseCommand* c = command(id)) {
            item->setText(c->caption);
            item->setIcon(c->icon);
        } else {
            // An id with no matching command is shown as its raw id, so it stays visible and can
            // still be removed.
            item->setText(id);
        }
    }
}

void TCustomiseForm::barEdited() {
    const int row = lbOnBar_->currentRow();
    showBar();
    // Keeps the selection on the same row, or on the new last row when the last one went. For
    // example, removing row 4 of 5 leaves row 3 selected. An empty list gives -1, meaning no
    // selection.
    lbOnBar_->setCurrentRow(std::min(row, lbOnBar_->count() - 1));
    const TCustomiseBar& bar = bars_[std::size_t(bar_)];
    // The hook gets the bar's position, not its index in bars_, together with the whole new entry
    // list.
    if (hooks_.barChanged)
        hooks_.barChanged(bar.position, bar.entries);
}

void TCustomiseForm::addToBar(const QString& id) {
    if (bars_.empty() || id.isEmpty())
        return;
    QStringList& entries = bars_[std::size_t(bar_)].entries;
    // A command shows once on a bar; separators as often as wanted.
    if (id != QLatin1String(kBarSeparator) && entries.contains(id))
        return;
    const int row = lbOnBar_->currentRow();
    // Inserts after the selected entry, or appends when nothing is selected. For example, entries
    // [a, b, c] with row 0 selected put X at 1, giving [a, X, b, c].
    const int at = row >= 0 ? row + 1 : int(entries.size());
    entries.insert(at, id);
    // barEdited reads the current row before redrawing, so the new row is selected first.
    lbOnBar_->setCurrentRow(at);
    barEdited();
    // Selected again after the redraw: when the entry was appended, the old list had no row at
    // that index, so the first call could not select it.
    lbOnBar_->setCurrentRow(at);
}

void TCustomiseForm::removeFromBar(int row) {
    if (bars_.empty())
        return;
    QStringList& entries = bars_[std::size_t(bar_)].entries;
    if (row < 0 || row >= entries.size())
        return;
    entries.removeAt(row);
    barEdited();
}

void TCustomiseForm::moveInBar(int row, int by) {
    if (bars_.empty())
        return;
    QStringList& entries = bars_[std::size_t(bar_)].entries;
    const int to = row + by;
    // Both ends are checked, so Move Up on row 0 (to -1) or Move Down on the last row does
    // nothing.
    if (row < 0 || row >= entries.size() || to < 0 || to >= entries.size())
        return;
    entries.move(row, to);
    // Selected before and after barEdited, as in addToBar, so the moved entry stays selected.
    lbOnBar_->setCurrentRow(to);
    barEdited();
    lbOnBar_->setCurrentRow(to);
}

void TCustomiseForm::resetBar() {
    if (bars_.empty())
        return;
    TCustomiseBar& bar = bars_[std::size_t(bar_)];
    // Replaces the bar's entries with the program's own and reports them through the hook like any
    // other edit.
    bar.entries = bar.defaults;
    barEdited();
}

// --- Keyboard ------------------------------------------------------------------------------------

void TCustomiseForm::buildKeyboardPage(QWidget* page) {
    tblKeys_ = new QTableWidget(page);
    tblKeys_->setObjectName(QStringLiteral("tblKeys"));
    tblKeys_->setColumnCount(2);
    tblKeys_->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
    tblKeys_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tblKeys_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tblKeys_->verticalHeader()->hide();
    tblKeys_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblKeys_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; keys change only through the key editor and the buttons
    // below it.
    tblKeys_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    edKeys_ = new QKeySequenceEdit(page);
    edKeys_->setObjectName(QStringLiteral("edKeys"));
    QPushButton* none = Button(page, "btnNoKeys", QStringLiteral("&No Key"));
    QPushButton* reset = Button(page, "btnResetKeys", QStringLiteral("Reset &All Keys"));
    lblConflicts_ = new QLabel(page);
    lblConflicts_->setObjectName(QStringLiteral("lblConflicts"));
    lblConflicts_->setWordWrap(true);
    lblConflicts_->setTextFormat(Qt::PlainText);

    // The selected command's id, taken from column 0 of the current row; empty when no row is
    // current.
    auto selectedId = [this]() -> QString {
        const int row = tblKeys_->currentRow();
        QTableWidgetItem* item = row >= 0 ? tblKeys_->item(row, 0) : nullptr;
        return item ? item->data(kIdRole).toString() : QString();
    };
    connect(tblKeys_, &QTableWidget::currentCellChanged, this, [this, selectedId] {
        // filling_ marks this editor change as the program's own, so the editingFinished handler
        // does not take it for a new key.
        filling_ = true;
        edKeys_->setKeySequence(keysOf(selectedId()));
        filling_ = false;
    });
    connect(edKeys_, &QKeySequenceEdit::editingFinished, this, [this, selectedId] {
        if (filling_ || selectedId().isEmpty())
            return;
        // One key combination per command, as the keyboard file keeps it.
        QKeySequence keys = edKeys_->keySequence();
        // For example, a typed Ctrl+K, Ctrl+C keeps only Ctrl+K.
        if (keys.count() > 1)
            keys = QKeySequence(keys[0]);
        setKeys(selectedId(), keys);
    });
    connect(none, &QPushButton::clicked, this, [this, selectedId] {
        // An empty sequence removes the key, and KeyConflicts skips commands without keys.
        if (!selectedId().isEmpty())
            setKeys(selectedId(), {});
    });
    connect(reset, &QPushButton::clicked, this, &TCustomiseForm::resetKeys);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Press the new key:"), page));
    row->addWidget(edKeys_, 1);
    row->addWidget(none);
    row->addWidget(reset);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(tblKeys_);
    layout->addLayout(row);
    layout->addWidget(lblConflicts_);
}

void TCustomiseForm::showKeys() {
    const int current = tblKeys_->currentRow();
    // The flag stays up while the rows are rebuilt and the current cell is restored, both of which
    // can fill the key editor through currentCellChanged.
    filling_ = true;
    std::vector<std::pair<QKeySequence, QStringList>> conflicts = KeyConflicts(commands_);
    tblKeys_->setRowCount(0);
    // Only bindable commands get a row. Rows follow commands_ order, which nothing here reorders,
    // so restoring the old row index reselects the same command.
    for (const TCustomiseCommand& c : commands_) {
        if (!c.bindable)
            continue;
        const int row = tblKeys_->rowCount();
        tblKeys_->insertRow(row);
        auto* name = new QTableWidgetItem(c.icon, c.caption);
        name->setData(kIdRole, c.id);
        auto* keys = new QTableWidgetItem(c.keys.toString(QKeySequence::NativeText));
        // Conflicts come from all commands, so a listed command is marked red when it shares its
        // key with one that is left off this page.
        bool clashing = false;
        for (const auto& conflict : conflicts)
            clashing = clashing || conflict.second.contains(c.id);
        if (clashing) {
            keys->setForeground(Qt::red);
            keys->setToolTip(QStringLiteral("Another command has this key as well"));
        }
        tblKeys_->setItem(row, 0, name);
        tblKeys_->setItem(row, 1, keys);
    }
    if (current >= 0 && current < tblKeys_->rowCount())
        tblKeys_->setCurrentCell(current, 0);
    lblConflicts_->setText(conflictText());
    filling_ = false;
}

QString TCustomiseForm::conflictText() const {
    QStringList lines;
    for (const auto& [keys, ids] : KeyConflicts(commands_)) {
        QStringList captions;
        for (const QString& id : ids)
            if (const TCustomiseCommand* c = command(id))
                captions << c->caption;
        // One line per shared key, e.g. "Ctrl+R is given to Refresh, Reload: ..." with the
        // captions in commands order.
        lines << QStringLiteral("%1 is given to %2: it runs none of them until only one has it.")
                     .arg(keys.toString(QKeySequence::NativeText),
                          captions.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

QKeySequence TCustomiseForm::keysOf(const QString& id) const {
    const TCustomiseCommand* c = command(id);
    // An unknown id gives an empty sequence, the same as a command with no key.
    return c ? c->keys : QKeySequence();
}

void TCustomiseForm::setKeys(const QString& id, const QKeySequence& keys) {
    const int index = commandIndex(id);
    if (index < 0)
        return;
    TCustomiseCommand& c = commands_[std::size_t(index)];
    // An unchanged key returns before the hook and the redraw, so entering the same key again
    // neither reports nor redraws anything.
    if (c.keys == keys)
        return;
    c.keys = keys;
    if (hooks_.keysChanged)
        hooks_.keysChanged(id, keys);
    showKeys();
}

void TCustomiseForm::resetKeys() {
    for (TCustomiseCommand& c : commands_)
        if (c.bindable && c.keys != c.defaultKeys) {
            c.keys = c.defaultKeys;
            if (hooks_.keysChanged)
                hooks_.keysChanged(c.id, c.keys);
        }
    showKeys();
}

} // namespace brontle
