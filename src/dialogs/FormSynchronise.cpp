/*
 * Builds the "Synchronise" dialog, a spin box between two labels with OK and Cancel.
 * AskSynchroniseCount runs it modally and returns the spin box value only when OK closed it.
 */
#include "dialogs/FormSynchronise.h"

#include "weblog/BRWeblogSync.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brontle {

TSynchroniseForm::TSynchroniseForm(QWidget* parent) : TBRDialog(parent) {
    setObjectName(QStringLiteral("SynchroniseForm"));
    setWindowTitle(QStringLiteral("Synchronise"));

    seCount_ = new QSpinBox(this);
    seCount_->setObjectName(QStringLiteral("seCount"));
    // The spin box clamps both typed values and setCount() to this range.
    seCount_->setRange(kSynchroniseMin, kSynchroniseMax);
    seCount_->setValue(kSynchroniseDefault);
    auto* before = new QLabel(QStringLiteral("Synchronise"), this);
    before->setBuddy(seCount_);
    auto* after = new QLabel(QStringLiteral("items"), this);

    auto* btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(before);
    row->addWidget(seCount_);
    row->addWidget(after);
    row->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addLayout(buttons);
    fixSize();
    seCount_->setFocus();
    // The whole number is selected, so typing replaces the default instead of adding to it.
    seCount_->selectAll();
}

int TSynchroniseForm::count() const {
    return seCount_->value();
}

void TSynchroniseForm::setCount(int count) {
    // Values outside kSynchroniseMin..kSynchroniseMax are clamped by the spin box, not rejected.
    seCount_->setValue(count);
}

std::optional<int> AskSynchroniseCount(QWidget* parent) {
    TSynchroniseForm form(parent);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.count();
}

} // namespace brontle
