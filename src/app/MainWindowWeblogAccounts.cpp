// The window's weblog accounts: the accounts wizard and an account's properties.
#include "app/MainWindowServices.h"

namespace brontle {

void TMainWindowServices::showWeblogAccounts() {}
bool TMainWindowServices::editWeblogAccount(TFeedNode&) {
    return false;
}

} // namespace brontle
