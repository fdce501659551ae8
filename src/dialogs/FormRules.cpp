/*
 * A dialog that lists the stored rules in run order, each with an enable box, and sends every
 * action straight to the rule store. After a change the store is read again and the list is
 * rebuilt, and the list reselects a rule by its id. The loading_ flag is raised while the code
 * itself fills or moves list items, so the itemChanged and rowsMoved handlers write back only the
 * user's own edits. Store errors go through runReportingErrors and leave the dialog open. Import
 * and Export ask for a path through chooseFile_, which can be replaced.
 */
#include "dialogs/FormRules.h"

#include "common/BRIOUtils.h"
#include "dialogs/FormRuleEditor.h"
#include "rules/BRRuleJson.h"
#include "rules/BRRuleStore.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace brontle {

namespace {

// An empty string means the file dialog was cancelled, because Qt returns an empty QString then,
// and onImport and onExport stop on it.
std::string ChooseRulesFile(QWidget* parent, bool forSaving) {
    const QString filter = QStringLiteral("Rules (*.json);;All files (*)");
    const QString path = forSaving
                             ? QFileDialog::getSaveFileName(parent, QStringLiteral("Export Rules"),
                                                            QStringLiteral("rules.json"), filter)
                             : QFileDialog::getOpenFileName(parent, QStringLiteral("Import Rules"),
                                                            QString(), filter);
    return path.toStdString();
}

} // namespace

// chooseFile_ starts as the real file dialogs and setFileChooser can swap it for a function that
// answers without any UI.
TRulesForm::TRulesForm(QWidget* parent) : TBRDialog(parent), chooseFile_(ChooseRulesFile) {
    setObjectName(QStringLiteral("RulesForm"));
    setWindowTitle(QStringLiteral("Rules"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    lvRules_ = new QListWidget(this);
    lvRules_->setObjectName(QStringLiteral("lvRules"));
    // InternalMove lets the user drag a rule to a new place, and the rowsMoved handler below
    // stores the new order.
    lvRules_->setDragDropMode(QAbstractItemView::InternalMove);
    lvRules_->setMinimumSize(360, 280);
    body->addWidget(lvRules_, 1);
    auto* side = new QVBoxLayout;
    // Builds a side button wired to a member slot and returns it, so the buttons that
    // updateButtons enables and disables can be kept.
    auto button = [&](const QString& text, void (TRulesForm::*slot)()) {
        auto* b = new QPushButton(text, this);
        side->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(QStringLiteral("&New..."), &TRulesForm::onNew);
    btnEdit_ = button(QStringLiteral("&Edit..."), &TRulesForm::onEdit);
    btnDuplicate_ = button(QStringLiteral("D&uplicate"), &TRulesForm::onDuplicate);
    btnDelete_ = button(QStringLiteral("&Delete"), &TRulesForm::onDelete);
    side->addSpacing(12);
    btnUp_ = new QPushButton(QStringLiteral("&Up"), this);
    btnDown_ = new QPushButton(QStringLiteral("Do&wn"), this);
    side->addWidget(btnUp_);
    side->addWidget(btnDown_);
    connect(btnUp_, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(btnDown_, &QPushButton::clicked, this, [this] { moveSelected(1); });
    side->addSpacing(12);
    button(QStringLiteral("&Import..."), &TRulesForm::onImport);
    button(QStringLiteral("E&xport..."), &TRulesForm::onExport);
    side->addStretch(1);
    body->addLayout(side);
    layout->addLayout(body, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    // Close has the reject role but ends the dialog through accept, because every change is
    // already stored and there is nothing to discard.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { OpenHelpTopic(helpTopic(), this); });
    connect(lvRules_, &QListWidget::itemChanged, this, &TRulesForm::onItemChanged);
    connect(lvRules_, &QListWidget::itemDoubleClicked, this, [this] { onEdit(); });
    connect(lvRules_, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // Guarded by loading_ so that reload and moveSelected never trigger a second store, since
    // moveSelected stores the order itself.
    connect(lvRules_->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        if (!loading_)
            storeOrder();
    });
    reload(-1);
}

void TRulesForm::reload(int selectId) {
    // Creating items and setting their check state emit itemChanged, which without this flag would
    // write each rule's enabled state back to the store.
    loading_ = true;
    lvRules_->clear();
    runReportingErrors([&] {
        for (const TRule& rule : LoadRules()) {
            auto* item = new QListWidgetItem(QString::fromStdString(rule.name), lvRules_);
            item->setData(Qt::UserRole, rule.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            item->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
            // If no rule has selectId (for example -1), the fallback just below selects the first
            // row.
            if (rule.id == selectId)
                lvRules_->setCurrentItem(item);
        }
    });
    if (!lvRules_->currentItem() && lvRules_->count())
        lvRules_->setCurrentRow(0);
    loading_ = false;
    updateButtons();
}

int TRulesForm::selectedId() const {
    QListWidgetItem* item = lvRules_->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TRulesForm::updateButtons() {
    const int row = lvRules_->currentRow();
    // currentRow is -1 when the list is empty or nothing is selected, and that disables every row
    // button.
    const bool any = row >= 0;
    btnEdit_->setEnabled(any);
    btnDuplicate_->setEnabled(any);
    btnDelete_->setEnabled(any);
    btnUp_->setEnabled(any && row > 0);
    // With 3 rules and row 2 selected, 2 + 1 < 3 is false, so Down is disabled on the last row.
    btnDown_->setEnabled(any && row + 1 < lvRules_->count());
}

// Sends the complete list of ids in on-screen order, so the store takes the whole order at once,
// not a single move.
void TRulesForm::storeOrder() {
    std::vector<int> ids;
    for (int i = 0; i < lvRules_->count(); ++i)
        ids.push_back(lvRules_->item(i)->data(Qt::UserRole).toInt());
    runReportingErrors([&] { SetRuleOrder(ids); });
    updateButtons();
}

void TRulesForm::moveSelected(int by) {
    const int row = lvRules_->currentRow();
    const int to = row + by;
    // Row 0 moved by -1 gives to = -1, and the last row moved by +1 gives to = count, so both
    // return without changing anything.
    if (row < 0 || to < 0 || to >= lvRules_->count())
        return;
    // takeItem and insertItem change the list model, so the handlers are held off and the order is
    // stored once afterwards.
    loading_ = true;
    QListWidgetItem* item = lvRules_->takeItem(row);
    lvRules_->insertItem(to, item);
    lvRules_->setCurrentRow(to);
    loading_ = false;
    storeOrder();
}

// Only a check box change reaches the store here, because the items get no editable flag.
void TRulesForm::onItemChanged(QListWidgetItem* item) {
    if (loading_)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const bool enabled = item->checkState() == Qt::Checked;
    runReportingErrors([&] { SetRuleEnabled(id, enabled); });
}

// The id of -1 makes the editor add a new rule. reload then selects the rule by the id that
// ShowRuleEditor leaves in fresh, and falls back to the first row if that id is still -1.
void TRulesForm::newRuleFrom(const TRule& rule) {
    TRule fresh = rule;
    fresh.id = -1;
    if (ShowRuleEditor(this, fresh))
        reload(fresh.id);
}

void TRulesForm::onNew() {
    newRuleFrom(TRule{});
}

// rule stays empty if LoadRule throws or finds nothing, and then no editor opens.
void TRulesForm::onEdit() {
    const int id = selectedId();
    std::optional<TRule> rule;
    runReportingErrors([&] { rule = LoadRule(id); });
    if (rule && ShowRuleEditor(this, *rule))
        reload(rule->id);
}

// Duplicate stores the copy at once without opening the editor. If AddRule throws, the id stays -1
// and the first row is selected.
void TRulesForm::onDuplicate() {
    std::optional<TRule> rule;
    runReportingErrors([&] { rule = LoadRule(selectedId()); });
    if (!rule)
        return;
    rule->name += " (copy)";
    rule->id = -1;
    runReportingErrors([&] { rule->id = AddRule(*rule); });
    reload(rule->id);
}

void TRulesForm::onDelete() {
    QListWidgetItem* item = lvRules_->currentItem();
    if (!item)
        return;
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Delete Rule"),
                              QStringLiteral("Delete the rule \"%1\"?").arg(item->text()));
    // Any answer other than Yes, including closing the question box, keeps the rule.
    if (answer != QMessageBox::Yes)
        return;
    runReportingErrors([&] { RemoveRule(selectedId()); });
    reload(-1);
}

// The whole file is parsed before anything is added, so a parse error adds no rules. The selection
// goes to the first imported rule's id as AddRules left it, or to the first row when the file held
// no rules.
void TRulesForm::onImport() {
    const std::string path = chooseFile_(this, false);
    if (path.empty())
        return;
    int added = -1;
    runReportingErrors([&] {
        std::vector<TRule> rules = RulesFromJson(ReadTextFile(path));
        AddRules(rules);
        added = rules.empty() ? -1 : rules.front().id;
    });
    reload(added);
}

void TRulesForm::onExport() {
    const std::string path = chooseFile_(this, true);
    if (path.empty())
        return;
    // Writes every stored rule as read from the store, not the list widgets' contents.
    runReportingErrors([&] { WriteTextFile(path, RulesToJson(LoadRules())); });
}

void ShowRulesDialog(QWidget* parent) {
    TRulesForm form(parent);
    form.exec();
}

} // namespace brontle
