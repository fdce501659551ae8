/*
 * Implements the rule editor dialog: name, match mode, a checkable tree of feeds and folders,
 * editable rows of conditions and actions, and a live preview of matching items. Changes to the
 * match mode, the scope and the conditions go through edited(), which bumps generation_ and
 * restarts a short single-shot timer. The timer's timeout runs startPreview, which checks the
 * conditions and gives a copy of the rule to one worker thread with its own read-only connection.
 * generation_ is the shared cancel token: the worker polls it and checks it before posting, and
 * showPreview drops results of an older generation. rule() assembles the TRule from the widgets;
 * onOk checks it with RuleFault, and ShowRuleEditor stores it, reopening the form on a store
 * error.
 */
#include "dialogs/FormRuleEditor.h"

#include "rules/BRRuleStore.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace brontle {

namespace {

// A moment after the last keystroke: typing a word starts one preview, not one per letter.
constexpr int kPreviewDelayMilliseconds = 150;
// Titles the preview lists; the count covers every match.
constexpr int kPreviewTitlesShown = 200;

// Caption of each field in the field combo; a value outside the switch gives an empty string.
QString FieldCaption(TRuleField field) {
    switch (field) {
    case TRuleField::Title:
        return QStringLiteral("Title");
    case TRuleField::Description:
        return QStringLiteral("Description");
    case TRuleField::Author:
        return QStringLiteral("Author");
    case TRuleField::Category:
        return QStringLiteral("Category");
    case TRuleField::Link:
        return QStringLiteral("Link");
    case TRuleField::Host:
        return QStringLiteral("Host");
    case TRuleField::Feed:
        return QStringLiteral("Feed");
    case TRuleField::EnclosureType:
        return QStringLiteral("Enclosure type");
    case TRuleField::AgeDays:
        return QStringLiteral("Age in days");
    }
    return {};
}

// Caption of each operator in the operator combo; a value outside the switch gives an empty
// string.
QString OperatorCaption(TRuleOperator op) {
    switch (op) {
    case TRuleOperator::Contains:
        return QStringLiteral("contains");
    case TRuleOperator::NotContains:
        return QStringLiteral("does not contain");
    case TRuleOperator::Equals:
        return QStringLiteral("equals");
    case TRuleOperator::StartsWith:
        return QStringLiteral("starts with");
    case TRuleOperator::Matches:
        return QStringLiteral("matches");
    case TRuleOperator::GreaterThan:
        return QStringLiteral("greater than");
    case TRuleOperator::LessThan:
        return QStringLiteral("less than");
    }
    return {};
}

// Caption of each action in the action combo; a value outside the switch gives an empty string.
QString ActionCaption(TRuleAction action) {
    switch (action) {
    case TRuleAction::MarkRead:
        return QStringLiteral("Mark read");
    case TRuleAction::Flag:
        return QStringLiteral("Flag");
    case TRuleAction::Delete:
        return QStringLiteral("Delete (to Deleted Items)");
    case TRuleAction::Alert:
        return QStringLiteral("Alert on the desktop");
    case TRuleAction::Stop:
        return QStringLiteral("Stop processing more rules");
    }
    return {};
}

// A text-only tool button, used for the + and - of every condition and action row.
QToolButton* SmallButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    return button;
}

} // namespace

// --- Rows
// ------------------------------------------------------------------------------------------

class TRuleConditionRow : public QWidget {
public:
    // Each combo item carries its enum's integer as data, which condition() reads back.
    // fillOperators fills the operator combo now and again whenever the field changes, keeping the
    // chosen operator when the new field takes it. The error label stays hidden until showFault
    // gets a fault.
    TRuleConditionRow(QWidget* parent, const TRuleCondition& condition) : QWidget(parent) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(2);
        auto* row = new QHBoxLayout;
        field = new QComboBox(this);
        for (TRuleField f : AllRuleFields())
            field->addItem(FieldCaption(f), static_cast<int>(f));
        field->setCurrentIndex(field->findData(static_cast<int>(condition.field)));
        op = new QComboBox(this);
        value = new QLineEdit(QString::fromStdString(condition.value), this);
        value->setMinimumWidth(220);
        matchCase = new QCheckBox(QStringLiteral("Match case"), this);
        matchCase->setChecked(condition.caseSensitive);
        add = SmallButton(QStringLiteral("+"), QStringLiteral("Add a condition below"), this);
        remove = SmallButton(QStringLiteral("-"), QStringLiteral("Remove this condition"), this);
        row->addWidget(field);
        row->addWidget(op);
        row->addWidget(value, 1);
        row->addWidget(matchCase);
        row->addWidget(add);
        row->addWidget(remove);
        outer->addLayout(row);
        error = new QLabel(this);
        error->setObjectName(QStringLiteral("lblConditionError"));
        error->setStyleSheet(QStringLiteral("color: #b00020"));
        error->setWordWrap(true);
        error->hide();
        outer->addWidget(error);
        fillOperators(condition.op);
        QObject::connect(field, &QComboBox::currentIndexChanged, this,
                         [this] { fillOperators(currentOperator()); });
    }

    // Reads the widgets back into a condition; currentOperator substitutes Contains when the
    // operator list is empty.
    TRuleCondition condition() const {
        TRuleCondition c;
        c.field = static_cast<TRuleField>(field->currentData().toInt());
        c.op = currentOperator();
        c.value = value->text().toStdString();
        c.caseSensitive = matchCase->isChecked();
        return c;
    }

    // The operators the field takes; the current one stays when it is among them.
    void fillOperators(TRuleOperator wanted) {
        // Signals of op are blocked while it is cleared and refilled, so the in-between index
        // changes do not each reach edited(). The field combo's own signal still reports the
        // change. Match case is disabled for AgeDays.
        const auto f = static_cast<TRuleField>(field->currentData().toInt());
        QSignalBlocker block(op);
        op->clear();
        for (TRuleOperator o : AllRuleOperators())
            if (RuleFieldTakesOperator(f, o))
                op->addItem(OperatorCaption(o), static_cast<int>(o));
        const int at = op->findData(static_cast<int>(wanted));
        // Falls back to the first listed operator when the wanted one is not taken by this field;
        // e.g. switching to a field without contains selects whatever comes first.
        op->setCurrentIndex(at >= 0 ? at : 0);
        matchCase->setEnabled(f != TRuleField::AgeDays);
    }

    TRuleOperator currentOperator() const {
        return op->count() ? static_cast<TRuleOperator>(op->currentData().toInt())
                           : TRuleOperator::Contains;
    }

    // nullopt clears the text and hides the label; a fault shows it below the row.
    void showFault(const std::optional<std::string>& fault) {
        error->setText(fault ? QString::fromStdString(*fault) : QString());
        error->setVisible(fault.has_value());
    }

    QComboBox* field = nullptr;
    QComboBox* op = nullptr;
    QLineEdit* value = nullptr;
    QCheckBox* matchCase = nullptr;
    QToolButton* add = nullptr;
    QToolButton* remove = nullptr;
    QLabel* error = nullptr;
};

class TRuleActionRow : public QWidget {
public:
    // Each item carries the action's integer as data; action() reads back the selected one.
    TRuleActionRow(QWidget* parent, TRuleAction action) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        kind = new QComboBox(this);
        for (TRuleAction a : AllRuleActions())
            kind->addItem(ActionCaption(a), static_cast<int>(a));
        kind->setCurrentIndex(kind->findData(static_cast<int>(action)));
        add = SmallButton(QStringLiteral("+"), QStringLiteral("Add an action below"), this);
        remove = SmallButton(QStringLiteral("-"), QStringLiteral("Remove this action"), this);
        row->addWidget(kind, 1);
        row->addWidget(add);
        row->addWidget(remove);
    }
    TRuleAction action() const { return static_cast<TRuleAction>(kind->currentData().toInt()); }

    QComboBox* kind = nullptr;
    QToolButton* add = nullptr;
    QToolButton* remove = nullptr;
};

// --- Form
// ------------------------------------------------------------------------------------------

TRuleEditorForm::TRuleEditorForm(QWidget* parent, const TRule& rule)
    : TBRDialog(parent), ruleId_(rule.id), enabled_(rule.enabled) {
    setObjectName(QStringLiteral("RuleEditorForm"));
    // A negative id marks a rule not yet stored; ShowRuleEditor adds it as new.
    setWindowTitle(rule.id < 0 ? QStringLiteral("New Rule") : QStringLiteral("Edit Rule"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    ledName_ = new QLineEdit(QString::fromStdString(rule.name), this);
    ledName_->setObjectName(QStringLiteral("ledName"));
    top->addRow(QStringLiteral("&Name:"), ledName_);
    cbMatch_ = new QComboBox(this);
    cbMatch_->addItem(QStringLiteral("all of the conditions"), true);
    cbMatch_->addItem(QStringLiteral("any of the conditions"), false);
    // Item 0 holds matchAll true and item 1 false; rule() reads the item data, not the index.
    cbMatch_->setCurrentIndex(rule.matchAll ? 0 : 1);
    top->addRow(QStringLiteral("&Match:"), cbMatch_);
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* scopeBox = new QGroupBox(QStringLiteral("Applies to"), this);
    auto* scopeLayout = new QVBoxLayout(scopeBox);
    rbEveryFeed_ = new QRadioButton(QStringLiteral("&Every feed"), scopeBox);
    rbChosen_ = new QRadioButton(QStringLiteral("These feeds and &folders:"), scopeBox);
    tvScope_ = new QTreeWidget(scopeBox);
    tvScope_->setHeaderHidden(true);
    tvScope_->setMinimumWidth(220);
    scopeLayout->addWidget(rbEveryFeed_);
    scopeLayout->addWidget(rbChosen_);
    scopeLayout->addWidget(tvScope_);
    (rule.scope.empty() ? rbEveryFeed_ : rbChosen_)->setChecked(true);
    // An empty scope means every feed; the tree can be used only with the second radio button.
    tvScope_->setEnabled(!rule.scope.empty());
    // Filled before the itemChanged connection below, so the initial check states do not count as
    // edits.
    fillScopeTree(rule.scope);
    left->addWidget(scopeBox);
    body->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* conditionBox = new QGroupBox(QStringLiteral("Conditions"), this);
    conditionLayout_ = new QVBoxLayout(conditionBox);
    right->addWidget(conditionBox);
    auto* actionBox = new QGroupBox(QStringLiteral("Actions"), this);
    actionLayout_ = new QVBoxLayout(actionBox);
    right->addWidget(actionBox);
    auto* previewBox = new QGroupBox(QStringLiteral("Preview"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    lblPreviewCount_ = new QLabel(previewBox);
    lblPreviewCount_->setObjectName(QStringLiteral("lblPreviewCount"));
    lvPreview_ = new QListWidget(previewBox);
    lvPreview_->setObjectName(QStringLiteral("lvPreview"));
    previewLayout->addWidget(lblPreviewCount_);
    previewLayout->addWidget(lvPreview_);
    right->addWidget(previewBox, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    lblFault_ = new QLabel(this);
    lblFault_->setStyleSheet(QStringLiteral("color: #b00020"));
    lblFault_->hide();
    layout->addWidget(lblFault_);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);

    // A rule without conditions is shown with one default condition row, and one without actions
    // with a Mark read row. The remove buttons never go below one of each.
    const std::vector<TRuleCondition> conditions =
        rule.conditions.empty() ? std::vector<TRuleCondition>{TRuleCondition{}} : rule.conditions;
    for (const auto& condition : conditions)
        addCondition(static_cast<int>(conditions_.size()), condition);
    const std::vector<TRuleAction> actions =
        rule.actions.empty() ? std::vector<TRuleAction>{TRuleAction::MarkRead} : rule.actions;
    for (TRuleAction action : actions)
        addAction(static_cast<int>(actions_.size()), action);

    // Each edited() restarts this single-shot timer, so a burst of keystrokes triggers
    // startPreview once, kPreviewDelayMilliseconds after the last.
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(kPreviewDelayMilliseconds);
    connect(&previewTimer_, &QTimer::timeout, this, &TRuleEditorForm::startPreview);
    // Typing a name only hides the message of a refused Ok; the name starts no preview.
    connect(ledName_, &QLineEdit::textChanged, this, [this] { lblFault_->hide(); });
    connect(cbMatch_, &QComboBox::currentIndexChanged, this, &TRuleEditorForm::edited);
    connect(rbChosen_, &QRadioButton::toggled, this, [this](bool on) {
        tvScope_->setEnabled(on);
        edited();
    });
    connect(tvScope_, &QTreeWidget::itemChanged, this, &TRuleEditorForm::edited);
    connect(buttons, &QDialogButtonBox::accepted, this, &TRuleEditorForm::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { OpenHelpTopic(helpTopic(), this); });
    resize(900, 560);
    // The first preview runs at once, without waiting for the timer.
    startPreview();
}

TRuleEditorForm::~TRuleEditorForm() {
    // The bump makes the worker's cancel check fire; join waits for it, so the thread ends before
    // the members it uses are destroyed.
    ++generation_; // the running preview stops at its next item
    if (worker_.joinable())
        worker_.join();
}

// Walks the rows in order, placing each one under the item made for its parentIndex, so a parent
// must come before its children. Only feeds, folders and the Feeds root are kept, and a feed or
// folder whose parent was not kept is skipped with its whole branch. A load failure leaves the
// tree empty.
void TRuleEditorForm::fillScopeTree(const std::vector<int>& scope) {
    std::vector<TBRTreeRow> rows;
    try {
        rows = LoadTreeRows();
    } catch (const std::exception&) {
        return;
    }
    // Skipped rows get no entry here, so their children find no parent and are skipped too.
    std::map<int, QTreeWidgetItem*> made; // index in rows -> item
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TBRTreeRow& row = rows[i];
        const bool takes = row.type == ntFeed || row.type == ntFolder || row.type == ntFeeds;
        auto parent = made.find(row.parentIndex);
        if (!takes || (row.type != ntFeeds && parent == made.end()))
            continue; // only the "Feeds" branch has what rules look at
        // A kept row without a kept parent, which can only be a Feeds row, becomes a top-level
        // item.
        auto* item = parent == made.end() ? new QTreeWidgetItem(tvScope_)
                                          : new QTreeWidgetItem(parent->second);
        item->setText(0, QString::fromStdString(row.DisplayTitle()));
        item->setData(0, Qt::UserRole, row.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Items whose id is in the scope start checked; rule() later collects every checked item
        // by id, folders and feeds alike.
        const bool chosen = std::find(scope.begin(), scope.end(), row.id) != scope.end();
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
        made[static_cast<int>(i)] = item;
    }
    tvScope_->expandToDepth(0);
}

// Inserts at the same position in conditions_ and in the layout, so both keep one order. The +
// button captures the row pointer and looks up its current position when clicked, since rows
// before it may have been added or removed by then.
void TRuleEditorForm::addCondition(int at, const TRuleCondition& condition) {
    auto* row = new TRuleConditionRow(this, condition);
    conditions_.insert(conditions_.begin() + at, row);
    conditionLayout_->insertWidget(at, row);
    connect(row->field, &QComboBox::currentIndexChanged, this, &TRuleEditorForm::edited);
    connect(row->op, &QComboBox::currentIndexChanged, this, &TRuleEditorForm::edited);
    connect(row->value, &QLineEdit::textChanged, this, &TRuleEditorForm::edited);
    connect(row->matchCase, &QCheckBox::toggled, this, &TRuleEditorForm::edited);
    connect(row->add, &QToolButton::clicked, this, [this, row] {
        auto it = std::find(conditions_.begin(), conditions_.end(), row);
        addCondition(static_cast<int>(it - conditions_.begin()) + 1, TRuleCondition{});
        edited();
    });
    connect(row->remove, &QToolButton::clicked, this, [this, row] { removeCondition(row); });
}

// The last remaining row is never removed. The row is hidden at once but deleted later by the
// event loop, because the click that called this is still running on its own button.
void TRuleEditorForm::removeCondition(TRuleConditionRow* row) {
    if (conditions_.size() <= 1)
        return; // a rule has at least one condition
    conditions_.erase(std::find(conditions_.begin(), conditions_.end(), row));
    row->deleteLater();
    row->hide();
    edited();
}

// Works like addCondition, except that new rows default to Flag, and neither adding nor removing
// an action calls edited().
void TRuleEditorForm::addAction(int at, TRuleAction action) {
    auto* row = new TRuleActionRow(this, action);
    actions_.insert(actions_.begin() + at, row);
    actionLayout_->insertWidget(at, row);
    connect(row->add, &QToolButton::clicked, this, [this, row] {
        auto it = std::find(actions_.begin(), actions_.end(), row);
        addAction(static_cast<int>(it - actions_.begin()) + 1, TRuleAction::Flag);
    });
    connect(row->remove, &QToolButton::clicked, this, [this, row] { removeAction(row); });
}

void TRuleEditorForm::removeAction(TRuleActionRow* row) {
    if (actions_.size() <= 1)
        return;
    actions_.erase(std::find(actions_.begin(), actions_.end(), row));
    row->deleteLater();
    row->hide();
}

// Accessors of one condition row's widgets; at() throws std::out_of_range for a row index past the
// end.
QLineEdit* TRuleEditorForm::conditionValue(int row) const {
    return conditions_.at(static_cast<std::size_t>(row))->value;
}
QComboBox* TRuleEditorForm::conditionField(int row) const {
    return conditions_.at(static_cast<std::size_t>(row))->field;
}
QComboBox* TRuleEditorForm::conditionOperator(int row) const {
    return conditions_.at(static_cast<std::size_t>(row))->op;
}
QLabel* TRuleEditorForm::conditionError(int row) const {
    return conditions_.at(static_cast<std::size_t>(row))->error;
}

// Builds the rule from the widgets: the trimmed name and the match mode from the item data. Only
// when the chosen-feeds button is on, it adds every checked id in the tree, found by a depth-first
// walk and sorted ascending. With Every feed the scope stays empty.
TRule TRuleEditorForm::rule() const {
    TRule rule;
    rule.id = ruleId_;
    rule.enabled = enabled_;
    rule.name = ledName_->text().trimmed().toStdString();
    rule.matchAll = cbMatch_->currentData().toBool();
    if (rbChosen_->isChecked()) {
        std::vector<QTreeWidgetItem*> pending;
        for (int i = 0; i < tvScope_->topLevelItemCount(); ++i)
            pending.push_back(tvScope_->topLevelItem(i));
        while (!pending.empty()) {
            QTreeWidgetItem* item = pending.back();
            pending.pop_back();
            if (item->checkState(0) == Qt::Checked)
                rule.scope.push_back(item->data(0, Qt::UserRole).toInt());
            for (int i = 0; i < item->childCount(); ++i)
                pending.push_back(item->child(i));
        }
        std::sort(rule.scope.begin(), rule.scope.end());
    }
    for (const auto* row : conditions_)
        rule.conditions.push_back(row->condition());
    for (const auto* row : actions_)
        rule.actions.push_back(row->action());
    return rule;
}

void TRuleEditorForm::edited() {
    // The count on show belongs to the rule as it was: gone until the new one is in.
    ++generation_;
    // -1 means no count; showPreview sets the real one, or -1 again on an error.
    previewCount_ = -1;
    lblPreviewCount_->setText(QStringLiteral("Looking..."));
    previewTimer_.start();
}

// Builds the rule and marks each faulty condition. It then takes a new generation and joins the
// previous worker, which that bump cancels, so at most one worker runs. Faulty conditions or a
// failing OpenDatabasePath show a message instead of starting a thread. The worker gets copies of
// the rule, the generation and the path, and opens a read-only connection of its own.
void TRuleEditorForm::startPreview() {
    TRule shown = rule();
    bool faulty = false;
    for (auto* row : conditions_) {
        auto fault = RuleConditionFault(row->condition());
        row->showFault(fault);
        faulty = faulty || fault.has_value();
    }
    const int generation = ++generation_;
    if (worker_.joinable())
        worker_.join(); // cancelled by the new generation: it ends at its next item
    if (faulty) {
        showPreview(generation, {}, "Correct the conditions marked above to see a preview.");
        return;
    }
    // An unnamed rule is previewed under the name "preview"; only this copy changes, not the name
    // box.
    shown.name = shown.name.empty() ? "preview" : shown.name;
    std::string path;
    try {
        path = OpenDatabasePath();
    } catch (const std::exception& e) {
        showPreview(generation, {}, e.what());
        return;
    }
    QPointer<TRuleEditorForm> self(this);
    worker_ = std::thread([this, self, shown, generation, path] {
        std::vector<TRulePreviewMatch> found;
        std::string error;
        try {
            Connection connection(path, Connection::Mode::ReadOnly);
            found = PreviewRule(
                shown, kRulePreviewItems, [this, generation] { return generation_ != generation; },
                connection);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // A stale result is not posted at all. showPreview checks again on the dialog's thread,
        // since an edit can still arrive after this test.
        if (generation_ != generation)
            return;
        // Queued to the dialog's thread; dropped by Qt when the dialog is gone by then.
        QMetaObject::invokeMethod(
            self.data(),
            [this, generation, found = std::move(found), error] {
                // Runs on the dialog's thread, where the widgets may be touched.
                showPreview(generation, found, error);
            },
            Qt::QueuedConnection);
    });
}

// Shows either the error, or the match count with up to kPreviewTitlesShown titles. previewShown
// carries -1 for an error and the count otherwise. Results of an older generation are ignored.
void TRuleEditorForm::showPreview(int generation, const std::vector<TRulePreviewMatch>& found,
                                  const std::string& error) {
    if (generation != generation_)
        return; // a newer edit came meanwhile
    lvPreview_->clear();
    if (!error.empty()) {
        previewCount_ = -1;
        lblPreviewCount_->setText(QString::fromStdString(error));
        emit previewShown(-1);
        return;
    }
    previewCount_ = static_cast<int>(found.size());
    // E.g. 12 matches read "12 of the N most recent items match", with N being kRulePreviewItems
    // in the user's locale format; the count covers all matches, even those beyond the listed
    // titles.
    lblPreviewCount_->setText(
        QStringLiteral("%1 of the %2 most recent items match")
            .arg(previewCount_)
            .arg(QLocale().toString(static_cast<qulonglong>(kRulePreviewItems))));
    for (int i = 0; i < static_cast<int>(found.size()) && i < kPreviewTitlesShown; ++i)
        lvPreview_->addItem(QString::fromStdString(found[static_cast<std::size_t>(i)].title));
    emit previewShown(previewCount_);
}

// Checks the whole rule with RuleFault. A fault shows its message in lblFault_ and keeps the
// dialog open; typing in the name box hides it again.
void TRuleEditorForm::onOk() {
    const TRule edited = rule();
    if (auto fault = RuleFault(edited)) {
        lblFault_->setText(QString::fromStdString(fault->message));
        lblFault_->show();
        return;
    }
    accept();
}

// Reopens the same form after a store error, so the user's edits stay. rule is overwritten only
// once AddRule or UpdateRule has returned, and a new rule (negative id) takes the id AddRule
// returns.
bool ShowRuleEditor(QWidget* parent, TRule& rule) {
    TRuleEditorForm form(parent, rule);
    while (form.exec() == QDialog::Accepted) {
        TRule edited = form.rule();
        // An error of the store keeps the editor open with what the user wrote.
        try {
            if (edited.id < 0)
                edited.id = AddRule(edited);
            else
                UpdateRule(edited);
            rule = edited;
            return true;
        } catch (const std::exception& e) {
            ShowDialogError(&form, e.what());
        }
    }
    return false;
}

} // namespace brontle
