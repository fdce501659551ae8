// The window's search: the search bar's query, search folders and their recount job.
#include "app/MainWindowServices.h"

namespace brontle {

void TMainWindowServices::startSearchJobs(TWindowJobs&) {}
void TMainWindowServices::runSearchFolder(const TFeedNode&) {}
void TMainWindowServices::recountSearchFolders() {}
void TMainWindowServices::newSearchFolder() {}
bool TMainWindowServices::editSearchFolder(TFeedNode&) {
    return false;
}

} // namespace brontle
