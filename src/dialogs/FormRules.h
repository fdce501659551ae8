#pragma once
// Tools > Rules...: the user's rules in the order they run, each with its enable box; Up and Down
// (or dragging) reorder them; New, Edit, Duplicate and Delete; Import adds a rules file's rules
// after these, Export writes them. Every change is stored at once.
#include "dialogs/DialogSupport.h"

#include <functional>
#include <string>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace brontle {

struct TRule;

// The file dialogs of Import and Export; tests answer them.
using RulesFileChooser = std::function<std::string(QWidget* parent, bool forSaving)>;

class TRulesForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TRulesForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "rules"; }

    QListWidget* list() const { return lvRules_; }
    void setFileChooser(RulesFileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Opens the editor on a new rule filled as given (Create Rule from Item...).
    void newRuleFrom(const TRule& rule);

private:
    void reload(int selectId);
    int selectedId() const;
    void moveSelected(int by);
    void storeOrder();
    void onNew();
    void onEdit();
    void onDuplicate();
    void onDelete();
    void onImport();
    void onExport();
    void onItemChanged(QListWidgetItem* item);
    void updateButtons();

    QListWidget* lvRules_ = nullptr;
    QPushButton* btnUp_ = nullptr;
    QPushButton* btnDown_ = nullptr;
    QPushButton* btnEdit_ = nullptr;
    QPushButton* btnDuplicate_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    RulesFileChooser chooseFile_;
    bool loading_ = false;
};

void ShowRulesDialog(QWidget* parent);

} // namespace brontle
