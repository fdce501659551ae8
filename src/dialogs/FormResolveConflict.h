#pragma once
// The "Resolve Conflict" dialog: a post whose copy on the server changed while it was edited
// here is either sent over the server's copy (published or as a draft) or replaced by it. Both
// copies are shown side by side first (title, categories, date and text), what differs marked.
#include "dialogs/DialogSupport.h"
#include "weblog/BRWeblogSync.h"

#include <functional>

class QLabel;

namespace brontle {

class TResolveConflictForm : public TBRDialog {
    Q_OBJECT
public:
    TResolveConflictForm(QWidget* parent, int itemId);
    std::string helpTopic() const override { return "conflicts"; }

    int itemId() const { return itemId_; }
    // Whether one of the three actions succeeded (the dialog then closed).
    bool resolved() const { return resolved_; }
    // Where the reasons of a failed action go; by default an error box titled "Resolve Conflict".
    void setMessageReporter(std::function<void(const std::string& message)> reporter) {
        report_ = std::move(reporter);
    }

    // The buttons' work: on success the dialog closes, otherwise it stays open.
    void runAction(TConflictAction action);

    // The two copies as shown (after the constructor asked the server for its own).
    const TConflictVersions& versions() const { return versions_; }

private:
    void showVersions();

    int itemId_;
    TConflictVersions versions_;
    QLabel* lblMessage_ = nullptr;
    QWidget* comparison_ = nullptr;
    bool resolved_ = false;
    std::function<void(const std::string& message)> report_;
};

// Shows the dialog modally for the post; true when the conflict was resolved. The weblog
// editor's conflict link calls this too.
bool ShowResolveConflictDialog(QWidget* parent, int itemId);

} // namespace brontle
