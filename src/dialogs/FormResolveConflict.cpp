#include "dialogs/FormResolveConflict.h"

#include "dialogs/PlainText.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace brontle {

namespace {

struct TActionRow {
    TConflictAction action;
    const char* objectName;
    const char* caption;
    const char* explanation;
};

constexpr TActionRow kActions[] = {
    {TConflictAction::Publish, "btnPublish", "Publish",
     "Publish this item to server, overwriting the server"},
    {TConflictAction::Post, "btnPost", "Post", "Post this item to server, overwriting the server"},
    {TConflictAction::Refresh, "btnRefresh", "Refresh",
     "Refresh from the server overwriting locally"},
};

} // namespace

TResolveConflictForm::TResolveConflictForm(QWidget* parent, int itemId)
    : TBRDialog(parent), itemId_(itemId) {
    setObjectName(QStringLiteral("ResolveConflictForm"));
    setWindowTitle(QString::fromLatin1(kResolveConflictCaption));
    report_ = [this](const std::string& message) {
        ShowPlainMessage(this, QMessageBox::Critical, QString::fromLatin1(kResolveConflictCaption),
                         ToQ(message));
    };

    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(
        QStringLiteral("To resolve this conflict choose one of the following actions:"), this));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const TActionRow& entry : kActions) {
        auto* button = new QPushButton(QString::fromLatin1(entry.caption), this);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        connect(button, &QPushButton::clicked, this,
                [this, action = entry.action] { runAction(action); });
        grid->addWidget(button, row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.explanation), this), row, 1);
        ++row;
    }
    main->addLayout(grid);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    fixSize();
}

void TResolveConflictForm::runAction(TConflictAction action) {
    TResolveResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            result = ResolveConflict(itemId_, action);
        } catch (const std::exception& e) {
            // A store failure: the post's transaction was rolled back and it stays in conflict.
            result.message = e.what();
        }
    }
    if (result.resolved) {
        resolved_ = true;
        accept();
        return;
    }
    if (!result.message.empty() && report_)
        report_(result.message);
}

bool ShowResolveConflictDialog(QWidget* parent, int itemId) {
    TResolveConflictForm form(parent, itemId);
    form.exec();
    return form.resolved();
}

} // namespace brontle
