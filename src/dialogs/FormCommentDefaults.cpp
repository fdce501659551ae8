/*
 * A modal form for the global comment-refresh options: whether comments are refreshed, the age
 * window as an amount and a unit, and whether flagged items are always refreshed. The constructor
 * builds the widgets, loads them from Options() and ties the enabling of the dependent controls to
 * the main check box. OK writes all four options back through runReportingErrors and closes only
 * if that raised nothing; Cancel discards the edits.
 */
#include "dialogs/FormCommentDefaults.h"

#include "settings/BROptions.h"
#include "settings/TimeSpan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brontle {

namespace {
// Range of the amount spin box; a stored amount outside it is clamped by QSpinBox, so a stored 0
// shows as 1 and OK saves 1.
constexpr int kAmountMin = 1;
constexpr int kAmountMax = 999;
} // namespace

TCommentDefaultsForm::TCommentDefaultsForm(QWidget* parent) : TBRDialog(parent) {
    setObjectName(QStringLiteral("CommentDefaultsForm"));
    setWindowTitle(QStringLiteral("Comment Defaults"));

    auto* group = new QGroupBox(QStringLiteral("Comments"), this);
    cbRefreshComments_ =
        new QCheckBox(QStringLiteral("Refresh comments for any item received in the last:"), group);
    cbRefreshComments_->setObjectName(QStringLiteral("cbRefreshComments"));
    seRefreshCommentTimeAmount_ = new QSpinBox(group);
    seRefreshCommentTimeAmount_->setObjectName(QStringLiteral("seRefreshCommentTimeAmount"));
    seRefreshCommentTimeAmount_->setRange(kAmountMin, kAmountMax);
    cbRefreshCommentTimeSpan_ = new QComboBox(group);
    cbRefreshCommentTimeSpan_->setObjectName(QStringLiteral("cbRefreshCommentTimeSpan"));
    cbRefreshCommentTimeSpan_->addItems(
        {QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months")});
    cbFlaggedComments_ =
        new QCheckBox(QStringLiteral("Always refresh comments for flagged items"), group);
    cbFlaggedComments_->setObjectName(QStringLiteral("cbFlaggedComments"));

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(cbRefreshComments_);
    auto* amountRow = new QHBoxLayout;
    amountRow->setContentsMargins(20, 0, 0, 0);
    amountRow->addWidget(seRefreshCommentTimeAmount_);
    amountRow->addWidget(cbRefreshCommentTimeSpan_);
    amountRow->addStretch();
    groupLayout->addLayout(amountRow);
    auto* flaggedRow = new QHBoxLayout;
    flaggedRow->setContentsMargins(20, 0, 0, 0);
    flaggedRow->addWidget(cbFlaggedComments_);
    groupLayout->addLayout(flaggedRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The dialog is accepted only after the options are written without error, so a failure
        // leaves it open with the user's choices.
        if (runReportingErrors([this] { applyChanges(); }))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // Called after the layout is installed on the dialog, since fixSize does nothing without one.
    fixSize();

    const TBROptions& options = Options();
    cbRefreshComments_->setChecked(options.GetRefreshComments());
    seRefreshCommentTimeAmount_->setValue(options.GetRefreshCommentTimeAmount());
    const int unit = options.GetRefreshCommentTimeSpan();
    // The stored unit is used directly as the combo index, whose items are in the order Days,
    // Weeks, Months; a unit outside the Days to Months constants shows as Days.
    cbRefreshCommentTimeSpan_->setCurrentIndex(
        unit >= kTimeSpanDays && unit <= kTimeSpanMonths ? unit : kTimeSpanDays);
    cbFlaggedComments_->setChecked(options.GetFlaggedComments());
    // Connected after the check box is set, so the initial state comes from the explicit call
    // below and not from a toggled signal.
    connect(cbRefreshComments_, &QCheckBox::toggled, this, [this] { updateEnabling(); });
    updateEnabling();
}

void TCommentDefaultsForm::updateEnabling() {
    // The window and the flagged rule only mean something while comments are refreshed at all.
    const bool on = cbRefreshComments_->isChecked();
    seRefreshCommentTimeAmount_->setEnabled(on);
    cbRefreshCommentTimeSpan_->setEnabled(on);
    cbFlaggedComments_->setEnabled(on);
}

void TCommentDefaultsForm::applyChanges() {
    TBROptions& options = Options();
    options.SetRefreshComments(cbRefreshComments_->isChecked());
    // The combo index is stored as the unit, the same mapping the constructor uses when loading.
    options.SetRefreshCommentTimeSpan(cbRefreshCommentTimeSpan_->currentIndex());
    options.SetRefreshCommentTimeAmount(seRefreshCommentTimeAmount_->value());
    options.SetFlaggedComments(cbFlaggedComments_->isChecked());
}

bool ShowCommentDefaultsDialog(QWidget* parent) {
    // A local object: exec blocks until the form closes, and the result is true only when OK saved
    // the options.
    TCommentDefaultsForm form(parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace brontle
