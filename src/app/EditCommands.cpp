/*
 * Routes the six Edit actions to whatever has the focus in the window. target() classifies the
 * focused widget as a text box, the reading pane's browser, the item list or nothing. updateState
 * uses that class to enable actions, and run uses it to act and then refreshes the state. The
 * state is recomputed on every focus change in the application, before the Edit menu opens, and
 * after each command. The enum values index kCommandIds, the enabled array and the page action
 * table, so all three orders must match.
 */
#include "app/EditCommands.h"

#include "app/ItemListPage.h"
#include "app/ItemListPane.h"
#include "app/MainReaderForm.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPane.h"
#include "store/BRItemQueries.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace brontle {

namespace {

// kUndo must stay first and kSelectAll last: the loops and the enabled array size use them as
// bounds.
enum TEditCommand { kUndo, kRedo, kCut, kCopy, kPaste, kSelectAll };

constexpr const char* kCommandIds[] = {"blbUndo", "blbRedo",  "blbCut",
                                       "blbCopy", "blbPaste", "blbSelectAll"};

// An editable combo box counts through its line edit. A non-editable one is not a text target.
QLineEdit* TextBoxOf(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit;
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return box->isEditable() ? box->lineEdit() : nullptr;
    return nullptr;
}

// True for the container itself or any descendant of it; a null on either side gives false.
bool IsInside(const QWidget* widget, const QWidget* container) {
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

} // namespace

QString ItemsClipboardText(const std::vector<int>& itemIds) {
    QStringList lines;
    // Empty rows are skipped and add no line. An item without a link contributes only its title
    // line.
    for (const std::optional<TItemRow>& row : LoadItemRows(itemIds)) {
        if (!row)
            continue;
        const TItemListRowText text = MakeRowText(*row);
        lines << text.title;
        if (!text.permalink.isEmpty())
            lines << text.permalink;
    }
    return lines.join(QLatin1Char('\n'));
}

TEditCommands::TEditCommands(TMainReaderForm* window) : QObject(window), window_(window) {
    TReaderCommands& commands = window_->commands();
    // Each action's lambda captures its own enum value, so run gets the same index used to look
    // the action up.
    for (int command = kUndo; command <= kSelectAll; ++command)
        connect(commands[QString::fromLatin1(kCommandIds[command])], &QAction::triggered, this,
                [this, command] { run(command); });
    connect(qApp, &QApplication::focusChanged, this, [this] { updateState(); });
    if (QMenu* edit = window_->bars().menu(QStringLiteral("siEdit")))
        connect(edit, &QMenu::aboutToShow, this, &TEditCommands::updateState);
    updateState();
}

QWidget* TEditCommands::focused() const {
    // The window's own focus child: the menu bar that runs a command never takes it.
    return window_->focusWidget();
}

TEditCommands::TTarget TEditCommands::target() const {
    QWidget* widget = focused();
    if (!widget)
        return TTarget::None;
    if (TextBoxOf(widget))
        return TTarget::Text;
    TReadingPane* pane = window_->readingPane();
    // hasBrowser is tested first, so the page target is never chosen while the pane has no
    // browser.
    if (pane && pane->hasBrowser() && IsInside(widget, pane->browser()))
        return TTarget::Page;
    // The page test comes first, so a browser placed inside the item list pane would count as
    // Page.
    if (IsInside(widget, window_->itemListPane()))
        return TTarget::ItemList;
    return TTarget::None;
}

void TEditCommands::updateState() {
    TReaderCommands& commands = window_->commands();
    bool enabled[kSelectAll + 1] = {};
    switch (target()) {
    case TTarget::Text: {
        // TextBoxOf cannot be null here: target() just returned Text for this same focused widget.
        QLineEdit* edit = TextBoxOf(focused());
        const bool writable = !edit->isReadOnly();
        enabled[kUndo] = writable && edit->isUndoAvailable();
        enabled[kRedo] = writable && edit->isRedoAvailable();
        enabled[kCut] = writable && edit->hasSelectedText();
        enabled[kCopy] = edit->hasSelectedText();
        enabled[kPaste] = writable;
        enabled[kSelectAll] = true;
        break;
    }
    case TTarget::Page:
        // Everything is enabled for the page; the browser engine decides whether an action does
        // anything.
        for (bool& e : enabled)
            e = true;
        break;
    case TTarget::ItemList:
        enabled[kCopy] = true;
        enabled[kSelectAll] = true;
        break;
    case TTarget::None:
        // Select All selects the listed items wherever the focus is.
        enabled[kSelectAll] = true;
        break;
    }
    for (int command = kUndo; command <= kSelectAll; ++command)
        commands[QString::fromLatin1(kCommandIds[command])]->setEnabled(enabled[command]);
}

void TEditCommands::run(int command) {
    switch (target()) {
    case TTarget::Text: {
        // Not null for the same reason as in updateState.
        QLineEdit* edit = TextBoxOf(focused());
        switch (command) {
        case kUndo:
            edit->undo();
            break;
        case kRedo:
            edit->redo();
            break;
        case kCut:
            edit->cut();
            break;
        case kCopy:
            edit->copy();
            break;
        case kPaste:
            edit->paste();
            break;
        case kSelectAll:
            edit->selectAll();
            break;
        }
        break;
    }
    case TTarget::Page: {
        static constexpr QWebEnginePage::WebAction kPageActions[] = {
            QWebEnginePage::Undo, QWebEnginePage::Redo,  QWebEnginePage::Cut,
            QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::SelectAll};
        // command indexes kPageActions in TEditCommand order.
        window_->readingPane()->browser()->page()->triggerAction(kPageActions[command]);
        break;
    }
    case TTarget::ItemList:
    case TTarget::None:
        // Without an item list pane nothing happens. Copy with no selected items leaves the
        // clipboard as it was.
        if (TItemListPane* list = window_->itemListPane()) {
            if (command == kSelectAll)
                list->selectAll();
            else if (command == kCopy) {
                const std::vector<int> ids = list->selectedItemIds();
                if (!ids.empty())
                    QApplication::clipboard()->setText(ItemsClipboardText(ids));
            }
        }
        break;
    }
    // Refreshed because the command itself may change what is possible, for example Cut removes
    // the selection.
    updateState();
}

} // namespace brontle
