#pragma once
// The rule editor: name, scope (every feed, or ticked feeds and folders), match mode, condition
// rows (field, operator, value, match case; + and -), action rows, and a live preview of the
// items among the most recent 10,000 that the rule would match. The preview is worked out on a
// thread of its own, on a connection of its own, a moment after the last keystroke; a newer
// edit cancels a preview still running. A condition that cannot run (a bad regular expression,
// an age that is no number) shows its fault under its row.
#include "dialogs/DialogSupport.h"
#include "rules/BRRule.h"
#include "rules/BRRuleRun.h"

#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTreeWidget;
class QVBoxLayout;

namespace brontle {

class TRuleConditionRow;
class TRuleActionRow;

// How many of the newest items the preview looks at.
inline constexpr std::size_t kRulePreviewItems = 10000;

class TRuleEditorForm : public TBRDialog {
    Q_OBJECT
public:
    TRuleEditorForm(QWidget* parent, const TRule& rule);
    ~TRuleEditorForm() override;
    std::string helpTopic() const override { return "rules"; }

    // The rule as edited (with the id it was opened with).
    TRule rule() const;

    // The parts tests and the screenshot reach.
    QLineEdit* nameEdit() const { return ledName_; }
    int conditionRows() const { return static_cast<int>(conditions_.size()); }
    QLineEdit* conditionValue(int row) const;
    QComboBox* conditionField(int row) const;
    QComboBox* conditionOperator(int row) const;
    QLabel* conditionError(int row) const;
    QLabel* previewCountLabel() const { return lblPreviewCount_; }
    // The last preview's count; -1 while none is shown (being worked out, or a fault).
    int previewCount() const { return previewCount_; }

signals:
    // A preview is shown (its count), or none can be (-1: the rule has a fault).
    void previewShown(int count);

private:
    void addCondition(int at, const TRuleCondition& condition);
    void removeCondition(TRuleConditionRow* row);
    void addAction(int at, TRuleAction action);
    void removeAction(TRuleActionRow* row);
    void fillScopeTree(const std::vector<int>& scope);
    void edited();
    void startPreview();
    void showPreview(int generation, const std::vector<TRulePreviewMatch>& found,
                     const std::string& error);
    void onOk();

    int ruleId_ = -1;
    bool enabled_ = true;
    QLineEdit* ledName_ = nullptr;
    QRadioButton* rbEveryFeed_ = nullptr;
    QRadioButton* rbChosen_ = nullptr;
    QTreeWidget* tvScope_ = nullptr;
    QComboBox* cbMatch_ = nullptr;
    QVBoxLayout* conditionLayout_ = nullptr;
    QVBoxLayout* actionLayout_ = nullptr;
    std::vector<TRuleConditionRow*> conditions_;
    std::vector<TRuleActionRow*> actions_;
    QLabel* lblPreviewCount_ = nullptr;
    QListWidget* lvPreview_ = nullptr;
    QLabel* lblFault_ = nullptr;

    QTimer previewTimer_;
    std::atomic<int> generation_{0};
    std::thread worker_;
    int previewCount_ = -1;
};

// Opens the editor on `rule`; OK stores it (a new rule, id -1, is appended) and returns true.
bool ShowRuleEditor(QWidget* parent, TRule& rule);

} // namespace brontle
