// The window's search: the search bar's query, search folders and their recount job.
#include "app/MainWindowServices.h"

#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/ItemListPane.h"
#include "app/MainReaderForm.h"
#include "app/ReaderBars.h"
#include "app/SearchState.h"
#include "app/WebSearch.h"
#include "app/WindowJobs.h"
#include "dialogs/FormSearchFolder.h"
#include "dialogs/PlainText.h"
#include "store/BRSearch.h"

#include <QComboBox>

#include <chrono>

namespace brontle {

namespace {

// The recount job sleeps this long at most between looks at its event.
constexpr std::chrono::seconds kRecountWait{30};

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

bool TMainWindowServices::searchIndexAvailable() const {
    return search_ && search_->catalogue.Available();
}

void TMainWindowServices::showSearchMessage(const QString& text, const QString& caption,
                                            QMessageBox::Icon icon) {
    // Without an owner, as the search's boxes have always been.
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    MakePlain(box);
    box.exec();
}

void TMainWindowServices::startSearchJobs(TWindowJobs& jobs) {
    TSearchState& state = TSearchState::in(search_);
    // The index is checked (and made again when damaged) once per start; the search folders are
    // counted as soon as it answers.
    jobs.enableIndexServer.setHandler([&state, &jobs](TJobControl&) {
        if (state.catalogue.Prepare())
            jobs.searchFolderRequest.Set();
    });
    jobs.enableIndexServer.start();

    // The tree pane outlives the job: the window's jobs stop before its panes go.
    TFeedTreePane* tree = window_ ? window_->feedTree() : nullptr;
    jobs.updateSearchFolderStatus.setHandler([&state, &jobs, tree](TJobControl& control) {
        Event& request = jobs.searchFolderRequest;
        while (!control.terminated()) {
            if (!control.waitFor(request, kRecountWait) || control.terminated())
                continue;
            request.Reset();
            // Without an index there is nothing to count: the folders show no counts.
            if (!state.catalogue.Available())
                continue;
            try {
                std::vector<TSearchFolderCount> counts = RecountSearchFolders();
                if (tree)
                    tree->setSearchFolderCounts(counts);
            } catch (const std::exception&) {
                // A busy or damaged store: the counts stay as they were until the next request.
                request.Reset();
            }
        }
    });
    jobs.updateSearchFolderStatus.start();
}

void TMainWindowServices::runSearchBar() {
    if (!window_)
        return;
    QComboBox* box = window_->bars().lookForBox();
    const QString text = box->currentText();
    RememberWebQuery(box, text);
    if (!searchIndexAvailable()) {
        showSearchMessage(Q(kSearchErrorText), Q(kSearchErrorCaption), QMessageBox::Critical);
        return;
    }
    searchItems(text);
}

bool TMainWindowServices::searchItems(const QString& text) {
    TItemListPane* list = window_ ? window_->itemListPane() : nullptr;
    if (!list)
        return false;
    const std::optional<TItemSource> matches = SearchSource(text.toStdString());
    if (matches && list->fillSearch(*matches))
        return true;
    // The query could not run: the list keeps what it showed. An empty index is the likely
    // reason worth telling; any other is not the user's to fix.
    if (searchIndexAvailable()) {
        try {
            if (ReadSearchIndexSize().items == 0)
                showSearchMessage(Q(kIndexSizeEmptyText), Q(kIndexSizeEmptyCaption),
                                  QMessageBox::Warning);
        } catch (const std::exception&) {
            // Nothing more to say than the unchanged list does.
        }
    }
    return false;
}

void TMainWindowServices::runSearchFolder(const TFeedNode& searchFolder) {
    searchItems(searchFolder.description);
}

void TMainWindowServices::recountSearchFolders() {
    if (!window_ || !window_->feedTree())
        return;
    try {
        window_->feedTree()->setSearchFolderCounts(RecountSearchFolders());
    } catch (const std::exception&) {
        // The counts stay as they were; the recount job tries again at its next request.
    }
}

void TMainWindowServices::newSearchFolder() {
    int added = -1;
    if (ShowNewSearchFolderDialog(window_, &added) && added >= 0) {
        showAddedNode(added);
        if (window_)
            window_->jobs().searchFolderRequest.Set();
    }
}

bool TMainWindowServices::editSearchFolder(TFeedNode& searchFolder) {
    const TSearchFolderPropertiesResult result =
        ShowSearchFolderPropertiesDialog(window_, searchFolder.id);
    if (!result.applied)
        return false;
    searchFolder.userTitle = QString::fromStdString(result.userEditedTitle);
    searchFolder.description = QString::fromStdString(result.query);
    return true;
}

} // namespace brontle
