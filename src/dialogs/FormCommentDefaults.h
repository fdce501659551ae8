#pragma once
// The application's defaults for refreshing comments, the ones a feed follows while its own
// Comments page says "Use application default": whether comment feeds of recently received items
// are refreshed, for how long after an item arrives, and whether flagged items always are.
#include "dialogs/DialogSupport.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace brontle {

class TCommentDefaultsForm : public TBRDialog {
    Q_OBJECT
public:
    // Shows the stored settings.
    explicit TCommentDefaultsForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "comments"; }

    // Writes the four settings from the controls (OK does this).
    void applyChanges();

private:
    void updateEnabling();

    QCheckBox* cbRefreshComments_ = nullptr;
    QSpinBox* seRefreshCommentTimeAmount_ = nullptr;
    QComboBox* cbRefreshCommentTimeSpan_ = nullptr;
    QCheckBox* cbFlaggedComments_ = nullptr;
};

// Shows the comment defaults modally; true when OK saved them.
bool ShowCommentDefaultsDialog(QWidget* parent);

} // namespace brontle
