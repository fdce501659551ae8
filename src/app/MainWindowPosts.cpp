// The window's post synchronisation, conflicts, deletion from the server and comments.
#include "app/MainWindowServices.h"

namespace brontle {

void TMainWindowServices::resolveConflict(int) {}
void TMainWindowServices::deleteFromServer(int) {}
void TMainWindowServices::newComment(int, const QString&) {}
void TMainWindowServices::refreshComments(const std::vector<int>&) {}
void TMainWindowServices::synchronise() {}

} // namespace brontle
