// The window's weblog editor: new and edited posts, "Weblog This" and "E-mail This".
#include "app/MainWindowServices.h"

namespace brontle {

void TMainWindowServices::editItem(int) {}
void TMainWindowServices::openWeblogEditor(const QString&) {}
void TMainWindowServices::newWeblogItem() {}
void TMainWindowServices::weblogThis() {}
void TMainWindowServices::emailThis() {}

} // namespace brontle
