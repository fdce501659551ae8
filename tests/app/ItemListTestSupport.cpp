#include "ItemListTestSupport.h"

#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListPane.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"

#include <QCoreApplication>

namespace brontle::test {

bool TWindowServices::askYesNo(const QString& text, const QString&, QMessageBox::Icon) {
    questions << text;
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

TReaderWindowFixture::TReaderWindowFixture() {
    // Nothing happens behind a test's back unless it asks for it.
    Options().SetMarkAsReadOnSelection(false);
    Options().SetUseOverView(false);
    Options().SetUseGroupBy(false);
    Options().SetUseAutoPreview(false);
    Options().SetSortBy("PublishedDate");
    Options().SetSortByDir(false);
}

TReaderWindowFixture::~TReaderWindowFixture() {
    window_.reset();
}

TMainReaderForm& TReaderWindowFixture::openWindow() {
    auto services = std::make_unique<TWindowServices>();
    services_ = services.get();
    window_ = std::make_unique<TMainReaderForm>(std::move(services));
    window_->resize(1000, 800);
    window_->show();
    window_->feedTree()->updateCounts({}, -1);
    QCoreApplication::processEvents();
    return *window_;
}

TItemListPane& TReaderWindowFixture::list() {
    return *window_->itemListPane();
}

int TReaderWindowFixture::addItem(int feedId, const TItemSpec& item) {
    const double published = item.published > 0 ? item.published : DatabaseNow();
    Statement s = SharedConnection().Prepare(
        "INSERT INTO FeedItem (FeedId, Title, Description, Permalink, Author, PublishedDate, "
        "PublishedDateSinceEpoch, FirstSeen, FeedItemStatus, FlagStatus, ContainsEnclosures) "
        "VALUES (:FeedId, :Title, :Description, :Permalink, :Author, :Published, :Epoch, "
        ":Published, :Status, :Flag, :Enclosures)");
    s.Bind("FeedId", feedId).Bind("Title", item.title).Bind("Description", item.description);
    s.Bind("Permalink", item.permalink).Bind("Published", published);
    s.Bind("Epoch", DaysSince1980(published)).Bind("Status", item.status);
    s.Bind("Flag", item.flag).Bind("Enclosures", item.enclosures);
    if (item.author.empty())
        s.Bind("Author", nullptr);
    else
        s.Bind("Author", item.author);
    s.Execute();
    return int(SharedConnection().LastInsertId());
}

void TReaderWindowFixture::selectNodes(std::initializer_list<int> ids) {
    TFeedTreePane* tree = window_->feedTree();
    auto* sm = tree->view()->selectionModel();
    bool first = true;
    for (int id : ids) {
        const QModelIndex index = tree->model()->indexOf(tree->model()->nodeById(id));
        sm->setCurrentIndex(index, first ? QItemSelectionModel::ClearAndSelect
                                         : QItemSelectionModel::Select);
        first = false;
    }
}

long long TReaderWindowFixture::statusOf(int itemId) const {
    return SharedConnection()
        .QueryInt("SELECT FeedItemStatus FROM FeedItem WHERE Id = " + std::to_string(itemId))
        .value_or(-1);
}

} // namespace brontle::test
