/*
 * Builds the Resolve Conflict dialog for one post. The constructor lays out a message, a
 * comparison area and one button per action, then loads both copies under a wait cursor;
 * showVersions then fills the comparison. A load failure is caught into versions_.error, so the
 * dialog still opens and shows only the local copy. Each action button calls runAction, which
 * hands the work to ResolveConflict. On success it closes the dialog; otherwise it passes the
 * message to report_. ShowResolveConflictDialog runs the dialog modally and returns whether the
 * conflict was resolved.
 */
#include "dialogs/FormResolveConflict.h"

#include "dialogs/PlainText.h"

#include "common/BRLineDiff.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace brontle {

namespace {

// One action button: its action, widget object name, caption, and the explanation shown beside it.
struct TActionRow {
    TConflictAction action;
    const char* objectName;
    const char* caption;
    const char* explanation;
};

// Each entry becomes one grid row holding a button and its explanation, in this order; the click
// lambda captures the entry's action.
constexpr TActionRow kActions[] = {
    {TConflictAction::Publish, "btnPublish", "Publish",
     "Publish this item to server, overwriting the server"},
    {TConflictAction::Post, "btnPost", "Post", "Post this item to server, overwriting the server"},
    {TConflictAction::Refresh, "btnRefresh", "Refresh",
     "Refresh from the server overwriting locally"},
};

// The colour behind what one copy has and the other has not.
constexpr const char* kDiffers = "#fff1a8";

// A post body as the paragraphs a reader sees, one a line: markup differences alone are not
// what the user compares.
std::vector<std::string> Paragraphs(const std::string& html) {
    // Reduces the HTML to plain text, splits it on newlines, trims each line and drops blank ones.
    // Only what a reader sees is compared.
    const QString text = QTextDocumentFragment::fromHtml(ToQ(html)).toPlainText();
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.push_back(FromQ(line.trimmed()));
    return lines;
}

// No categories shows "(none)", so two empty lists compare equal as text.
QString Categories(const TPostDetail& post) {
    QStringList names;
    for (const std::string& name : post.Categories)
        names << ToQ(name);
    return names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "));
}

// Plain-text format keeps titles from being read as markup. The flag is also kept as the dynamic
// property "differs", and a marked cell gets the highlight background with black text.
QLabel* Cell(QWidget* parent, const QString& text, bool differs, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setProperty("differs", differs);
    if (differs)
        label->setStyleSheet(QStringLiteral("background: %1; color: black;").arg(kDiffers));
    return label;
}

// One copy's text, its paragraphs that the other copy lacks marked.
QTextBrowser* TextPane(QWidget* parent, const char* name, const std::vector<std::string>& lines,
                       const std::vector<bool>& differs) {
    // Links are not followed inside the pane. Each line becomes one HTML-escaped paragraph,
    // highlighted where differs[i] is set; differs must be at least as long as lines.
    auto* pane = new QTextBrowser(parent);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setOpenLinks(false);
    QString html;
    for (std::size_t i = 0; i < lines.size(); ++i)
        html += differs[i] ? QStringLiteral("<p style=\"background:%1; color:black\">%2</p>")
                                 .arg(QLatin1String(kDiffers), ToQ(lines[i]).toHtmlEscaped())
                           : QStringLiteral("<p>%1</p>").arg(ToQ(lines[i]).toHtmlEscaped());
    pane->setHtml(html);
    pane->setMinimumSize(300, 200);
    return pane;
}

} // namespace

TResolveConflictForm::TResolveConflictForm(QWidget* parent, int itemId)
    : TBRDialog(parent), itemId_(itemId) {
    setObjectName(QStringLiteral("ResolveConflictForm"));
    setWindowTitle(QString::fromLatin1(kResolveConflictCaption));
    // The default reporter is a critical message box; setMessageReporter can replace it once the
    // dialog exists.
    report_ = [this](const std::string& message) {
        ShowPlainMessage(this, QMessageBox::Critical, QString::fromLatin1(kResolveConflictCaption),
                         ToQ(message));
    };

    auto* main = new QVBoxLayout(this);
    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setTextFormat(Qt::PlainText);
    lblMessage_->setWordWrap(true);
    main->addWidget(lblMessage_);
    comparison_ = new QWidget(this);
    main->addWidget(comparison_, 1);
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
    {
        // The wait cursor covers only the load; the scoped RestoreCursor pops it on any exit from
        // this block.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            versions_ = LoadConflictVersions(itemId_);
        } catch (const std::exception& e) {
            // The text is shown by showVersions, which reads an empty server PostId as no server
            // copy.
            versions_.error = e.what();
        }
    }
    // showVersions gives comparison_ its layout, so it runs once, here.
    showVersions();
    // The comparison may need room: this dialog's border can be dragged.
    resize(sizeHint().expandedTo(QSize(760, 560)));
}

void TResolveConflictForm::showVersions() {
    const TPostDetail& local = versions_.local;
    const TPostDetail& server = versions_.server;
    // An empty server PostId stands for a failed load: the server cells stay empty, nothing is
    // marked, and the message appends the error.
    const bool haveServer = !server.PostId.empty();
    lblMessage_->setText(
        QStringLiteral("\u201C%1\u201D was changed on the server while it was edited here.")
            .arg(ToQ(local.Title.empty() ? std::string("(untitled)") : local.Title)) +
        (haveServer
             ? QString()
             : QStringLiteral(" The server's copy cannot be shown: ") + ToQ(versions_.error)));
    auto* grid = new QGridLayout(comparison_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("<b>On this computer</b>"), comparison_), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("<b>On the server</b>"), comparison_), 0, 2);
    auto row = [&](int at, const QString& caption, const QString& mine, const QString& theirs,
                   const char* mineName, const char* theirsName) {
        // Without the server copy, nothing counts as differing.
        const bool differs = haveServer && mine != theirs;
        grid->addWidget(new QLabel(caption, comparison_), at, 0, Qt::AlignTop);
        grid->addWidget(Cell(comparison_, mine, differs, mineName), at, 1);
        grid->addWidget(Cell(comparison_, haveServer ? theirs : QString(), differs, theirsName), at,
                        2);
    };
    row(1, QStringLiteral("Title:"), ToQ(local.Title), ToQ(server.Title), "lblLocalTitle",
        "lblServerTitle");
    row(2, QStringLiteral("Categories:"), Categories(local), Categories(server),
        "lblLocalCategories", "lblServerCategories");
    // Dates of 0 or less show "(none)".
    auto date = [](double value) {
        return value > 0 ? ToQ(DialogDateTimeText(value)) : QStringLiteral("(none)");
    };
    row(3, QStringLiteral("Date:"), date(local.DateCreated), date(server.DateCreated),
        "lblLocalDate", "lblServerDate");
    const std::vector<std::string> mine = Paragraphs(local.Description);
    const std::vector<std::string> theirs =
        haveServer ? Paragraphs(server.Description) : std::vector<std::string>{};
    // Without the server copy, every local paragraph gets an unmarked flag and the server pane has
    // no lines. Each flag vector therefore stays as long as its lines, as TextPane requires.
    TLineDifferences differs = haveServer ? DifferingLines(mine, theirs)
                                          : TLineDifferences{std::vector<bool>(mine.size()), {}};
    grid->addWidget(new QLabel(QStringLiteral("Text:"), comparison_), 4, 0, Qt::AlignTop);
    grid->addWidget(TextPane(comparison_, "txtLocal", mine, differs.before), 4, 1);
    grid->addWidget(TextPane(comparison_, "txtServer", theirs, differs.after), 4, 2);
    // Only the text row and the two copy columns grow when the dialog is resized.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

// The wait cursor spans the ResolveConflict call. Any std::exception becomes the result's message
// and leaves resolved false.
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
    // resolved_ is set before accept so that ShowResolveConflictDialog sees it once exec returns.
    if (result.resolved) {
        resolved_ = true;
        accept();
        return;
    }
    // A failure without a message, or with report_ emptied, is silent, and the dialog stays open
    // for another choice.
    if (!result.message.empty() && report_)
        report_(result.message);
}

bool ShowResolveConflictDialog(QWidget* parent, int itemId) {
    // The form lives on the stack; exec blocks until one of the actions succeeds or Cancel rejects
    // it.
    TResolveConflictForm form(parent, itemId);
    form.exec();
    return form.resolved();
}

} // namespace brontle
