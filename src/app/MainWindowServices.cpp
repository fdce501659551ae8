#include "app/MainWindowServices.h"

#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTreeView>

namespace brontle {

TMainWindowServices::~TMainWindowServices() = default;

bool TMainWindowServices::askYesNo(const QString& text, const QString& caption,
                                   QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, window_);
    return box.exec() == QMessageBox::Yes;
}

void TMainWindowServices::showMessage(const QString& text) {
    QMessageBox::information(window_, QStringLiteral("Brontle Reader"), text);
}

void TMainWindowServices::upgradeSchema() {}
bool TMainWindowServices::createSpecialFolders() {
    return false;
}
bool TMainWindowServices::offerEarlierVersionImport() {
    return false;
}
bool TMainWindowServices::importDefaultSubscriptions() {
    return false;
}
void TMainWindowServices::startDisplayJob(TWindowJobs&) {}
void TMainWindowServices::startSearchJobs(TWindowJobs&) {}
void TMainWindowServices::fillStylesMenu(QMenu*) {}
bool TMainWindowServices::showIntroduction() {
    return false;
}
void TMainWindowServices::showDefaultReaderPrompt() {}
void TMainWindowServices::setListenerActive(bool) {}
void TMainWindowServices::recordOfflineState() {}
void TMainWindowServices::startUpdateCheck(TWindowJobs&) {}
void TMainWindowServices::startConnectionCheck(TWindowJobs&) {}
void TMainWindowServices::resumeFeedThreads() {}
void TMainWindowServices::stopListener() {}
void TMainWindowServices::stopFeedThreads() {}

QWidget* TMainWindowServices::createItemList(QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setObjectName("acgFeedItem");
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(true);
    auto* model = new QStandardItemModel(0, 3, view);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Title"), QStringLiteral("Published"), QStringLiteral("Author")});
    view->setModel(model);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->header()->setStretchLastSection(false);
    return view;
}

void TMainWindowServices::setupColumns() {}
void TMainWindowServices::saveColumns() {}
void TMainWindowServices::fitColumns(int) {}
void TMainWindowServices::fillList(const std::vector<int>&) {}

void TMainWindowServices::clearList() {
    if (window_)
        window_->setItemCountText(QStringLiteral("0 Items"));
}

void TMainWindowServices::rebuildList(int) {}
std::vector<int> TMainWindowServices::selectedItemIds() {
    return {};
}
void TMainWindowServices::moveItemsToFolder(const std::vector<int>&, int) {}
void TMainWindowServices::markFeedsItems(const std::vector<int>&, bool) {}
void TMainWindowServices::setShowInGroups(bool) {}
void TMainWindowServices::setAutoPreview(bool) {}
void TMainWindowServices::fillAddressHistory(QComboBox*) {}
void TMainWindowServices::runSearchFolder(const TFeedNode&) {}
void TMainWindowServices::recountSearchFolders() {}
bool TMainWindowServices::isHiddenInTray() const {
    return false;
}
void TMainWindowServices::restoreFromTray() {}
bool TMainWindowServices::askGoOnline() {
    return true;
}
void TMainWindowServices::showNewItemsInTray() {}
void TMainWindowServices::queueFeeds(const std::vector<int>&) {}

void TMainWindowServices::subscribe(const QString& address) {
    if (window_ && !address.trimmed().isEmpty())
        window_->feedTree()->addFeed(address);
}

void TMainWindowServices::newFeed() {}
void TMainWindowServices::newFolder() {}
void TMainWindowServices::newSearchFolder() {}
bool TMainWindowServices::editProperties(TFeedNode&) {
    return false;
}
void TMainWindowServices::showOptions() {}

void TMainWindowServices::showAbout() {
    QMessageBox::about(window_, QStringLiteral("About Brontle Reader"),
                       QStringLiteral("Brontle Reader"));
}

void TMainWindowServices::openWeblogEditor(const QString&) {}
void TMainWindowServices::emailThis() {}
void TMainWindowServices::importSubscriptions() {}
void TMainWindowServices::exportSubscriptions() {}

} // namespace brontle
