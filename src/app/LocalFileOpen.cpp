// The main window's side of files opened from the desktop.
#include "app/LocalFile.h"
#include "app/LocalFilePage.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"
#include "app/ReadingPane.h"
#include "app/ReadingPaneDisplay.h"
#include "retrieval/BROpml.h"

#include <QFileInfo>

namespace brontle {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void TMainWindowServices::openLocalFile(const QString& path) {
    const TLocalFile file = ReadLocalFile(path.toStdString());
    switch (file.kind) {
    case TLocalFileKind::Opml:
        if (askYesNo(Q(OpmlImportQuestion(file.path)), Q(std::string(kImportDialogTitle)),
                     QMessageBox::Question))
            importOpmlFile(path);
        return;
    case TLocalFileKind::Feed:
        showLocalFeed(file);
        // What a user who opens a downloaded feed means is the feed on the web it came from.
        if (!file.selfAddress.empty() &&
            askYesNo(Q(SubscribeSelfQuestion(file.path, file.selfAddress)),
                     QStringLiteral("Subscribe"), QMessageBox::Question))
            subscribe(Q(file.selfAddress));
        return;
    default:
        showMessage(Q(file.error));
        return;
    }
}

bool TMainWindowServices::showLocalFeed(const TLocalFile& file) {
    std::string page;
    try {
        if (!localPages_)
            localPages_ = std::make_unique<TLocalFeedPages>();
        page = localPages_->Render(*file.feed, PageSettingsFromOptions());
    } catch (const std::exception& e) {
        showMessage(Q(e.what()));
        return false;
    }
    if (page.empty()) {
        showMessage(QStringLiteral("The feed file \"%1\" holds no items to show.")
                        .arg(QFileInfo(Q(file.path)).fileName()));
        return false;
    }
    if (!window_)
        return true;
    TReadingPane* pane = window_->readingPane();
    // The next selection in the item list is shown again, even the items shown last.
    pane->display().forgetShownItems();
    pane->showPageFile(Q(page));
    window_->setBrowserStatusText(Q(LocalFeedNotice(file.path)));
    return true;
}

} // namespace brontle
