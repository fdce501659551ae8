/*
 * Asks whether to register the program as the handler of feed: links, and stores the start-up
 * check box whatever the answer. Yes stores the box, registers programPath_ and accepts, but stays
 * open when either step throws. No, Escape and any other reject store the box and close the dialog
 * as rejected. answered_ lets the reject override tell a close request made before an answer from
 * the close that follows one, so exec returns Accepted only after a registration went through.
 */
#include "dialogs/FormDefaultReader.h"

#include "platform/BRFeedHandler.h"
#include "settings/BROptions.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace brontle {

TDefaultReaderForm::TDefaultReaderForm(std::string programPath, QWidget* parent)
    : TBRDialog(parent), programPath_(std::move(programPath)) {
    setObjectName(QStringLiteral("DefaultReaderForm"));
    setWindowTitle(QStringLiteral("Default Feed Reader"));
    // A question to answer: no border icons to close it without an answer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* question = new QLabel(QString::fromLatin1(kDefaultReaderQuestion), this);
    question->setObjectName(QStringLiteral("lblQuestion"));
    question->setWordWrap(true);
    question->setMinimumWidth(320);
    cbCheckDefault_ = new QCheckBox(QStringLiteral("Check when starting Brontle Reader"), this);
    cbCheckDefault_->setObjectName(QStringLiteral("cbCheckDefault"));
    cbCheckDefault_->setChecked(true);
    btnYes_ = new QPushButton(QStringLiteral("Yes"), this);
    btnYes_->setObjectName(QStringLiteral("btnYes"));
    btnYes_->setDefault(true);
    btnNo_ = new QPushButton(QStringLiteral("No"), this);
    btnNo_->setObjectName(QStringLiteral("btnNo"));
    // Both buttons go through answerYes and answerNo, which set answered_ before closing.
    connect(btnYes_, &QPushButton::clicked, this, [this] { answerYes(); });
    connect(btnNo_, &QPushButton::clicked, this, [this] { answerNo(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYes_);
    buttons->addWidget(btnNo_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addWidget(cbCheckDefault_);
    layout->addLayout(buttons);
    fixSize();
}

bool TDefaultReaderForm::answerYes() {
    const bool registered = runReportingErrors([this] {
        // The check box is stored before registering, so it is kept even when the registration
        // throws and the dialog stays open.
        Options().SetCheckDefault(cbCheckDefault_->isChecked());
        RegisterFeedHandler(programPath_);
    });
    if (!registered)
        return false;
    answered_ = true;
    accept();
    return true;
}

void TDefaultReaderForm::answerNo() {
    runReportingErrors([this] { Options().SetCheckDefault(cbCheckDefault_->isChecked()); });
    answered_ = true;
    // Calls the base reject, because the override would find answered_ already set and do nothing,
    // leaving the dialog open.
    QDialog::reject();
}

void TDefaultReaderForm::reject() {
    // Escape answers No, so the check box is kept either way.
    if (!answered_)
        answerNo();
}

void TDefaultReaderForm::showEvent(QShowEvent* event) {
    TBRDialog::showEvent(event);
    // Centres the dialog on its own screen, or on the primary screen when it has none, once it is
    // shown and its size is known.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool ShowDefaultReaderDialog(QWidget* parent, const std::string& programPath) {
    TDefaultReaderForm form(programPath, parent);
    // Accepted only through answerYes after a successful registration.
    return form.exec() == QDialog::Accepted;
}

} // namespace brontle
