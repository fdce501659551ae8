// The window's weblog editor: new and edited posts, "Weblog This" and "E-mail This".
#include "app/DesktopHandOff.h"
#include "app/EmailThis.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/OfflineState.h"
#include "app/ReadingPane.h"
#include "app/WeblogEditorForm.h"
#include "dialogs/OpenOutside.h"
#include "store/BRDatabase.h"
#include "store/BRItemQueries.h"
#include "weblog/BRWeblogPost.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace brontle {

namespace {

// Title, text and link of the items, in the order the store returns them.
std::vector<TQuotedItem> ReadQuotedItems(const std::vector<int>& ids) {
    std::vector<TQuotedItem> items;
    if (ids.empty())
        return items;
    Statement rows = SharedConnection().Prepare(
        "SELECT Title, Description, Permalink FROM FeedItem WHERE Id IN (" + FormatIdList(ids) +
        ")");
    while (rows.Step())
        items.push_back({QString::fromStdString(rows.Text(0)), QString::fromStdString(rows.Text(1)),
                         QString::fromStdString(rows.Text(2))});
    return items;
}

} // namespace

TWeblogEditorForm* TMainWindowServices::newWeblogEditor() {
    TWeblogEditorHooks hooks;
    // The user who chose to work offline is not asked: the post is kept to be sent later.
    hooks.offlineAfterAsking = [this] {
        if (offlineState_->offline() && !offlineState_->offlineChosen())
            askGoOnline();
        return offlineState_->offline();
    };
    hooks.resolveConflict = [this](int postItemId) {
        resolveConflict(postItemId);
        auto post = LoadWeblogPost(postItemId);
        return post && !post->isConflict;
    };
    auto* editor = new TWeblogEditorForm(std::move(hooks));
    // The editor closes once a post is sent or saved: the post's row and page show it at once.
    if (window_)
        QObject::connect(editor, &QObject::destroyed, window_,
                         [window = window_] { window->services().followChangedItems(); });
    editor->show();
    return editor;
}

void TMainWindowServices::editItem(int itemId) {
    TWeblogEditorForm* editor = newWeblogEditor();
    editor->openPost(itemId);
}

void TMainWindowServices::openWeblogEditor(const QString& body) {
    newWeblogEditor()->setInitialContent(body);
}

void TMainWindowServices::newWeblogItem() {
    TWeblogEditorForm* editor = newWeblogEditor();
    if (!window_ || !window_->feedTree())
        return;
    if (TFeedNode* focused = window_->feedTree()->view()->focusedNode())
        if (focused->type == ntWeblogAccount)
            editor->selectAccount(focused->id);
}

void TMainWindowServices::weblogThis() {
    std::vector<TQuotedItem> items = ReadQuotedItems(selectedItemIds());
    if (items.empty() && window_ && window_->readingPane() &&
        window_->readingPane()->hasBrowser()) {
        // No item chosen: the web page the pane shows, if it shows one.
        QWebEngineView* browser = window_->readingPane()->browser();
        const QUrl page = browser->url();
        if (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https"))
            items.push_back(
                {browser->title().toHtmlEscaped(), QString(), page.toString(QUrl::FullyEncoded)});
    }
    openWeblogEditor(WeblogThisContent(items));
}

void TMainWindowServices::emailThis() {
    std::vector<int> ids = selectedItemIds();
    if (ids.empty())
        return;
    if (ids.size() > static_cast<std::size_t>(kEmailThisMaxItems)) {
        if (!askYesNo(QString::fromLatin1(kEmailThisLimitText), QStringLiteral("Brontle Reader"),
                      QMessageBox::Warning))
            return;
        ids.resize(kEmailThisMaxItems);
    }
    openMailAddress(EmailThisAddress(ReadQuotedItems(ids)));
}

void TMainWindowServices::openMailAddress(const QUrl& address) {
    // E-mail This builds a mailto: address of its own; it still leaves through the one check.
    OpenOnDesktop(address, NoMailProgramText(),
                  [window = QPointer<TMainReaderForm>(window_)](const QString& text) {
                      if (window)
                          window->services().showMessage(text);
                  });
}

} // namespace brontle
