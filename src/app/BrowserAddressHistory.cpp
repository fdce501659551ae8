/*
 * Keeps the address box's list in step with the typed-address history in the key store. The
 * history is read from the numbered values, and a new address is put at the front.
 * RememberTypedAddress builds its list from the box's current items, not from the store, and
 * writes that list back.
 */
#include "app/BrowserAddressHistory.h"

#include "platform/BRRegistry.h"

#include <QComboBox>

namespace brontle {

namespace {
// Numbers start at 1: ValueName(1) is "Url1".
std::string ValueName(int number) {
    return "Url" + std::to_string(number);
}
} // namespace

QStringList ReadAddressHistory() {
    QStringList list;
    // If "Url2" is missing, "Url3" becomes the second entry.
    for (int i = 1; i <= kTypedUrlsKept; ++i)
        if (std::optional<std::string> value = RegistryReadString(kTypedUrlsKey, ValueName(i)))
            list << QString::fromStdString(*value);
    return list;
}

QStringList AddToAddressHistory(QStringList list, const QString& address) {
    // An address already in the list keeps its place instead of moving to the top. An empty
    // address changes nothing.
    if (!address.isEmpty() && !list.contains(address))
        list.prepend(address);
    return list;
}

bool WriteAddressHistory(const QStringList& list) {
    bool ok = true;
    for (int i = 0; i < list.size() && i < kTypedUrlsKept; ++i)
        ok = RegistrySetString(kTypedUrlsKey, ValueName(i + 1), list[i].toStdString()) && ok;
    return ok;
}

void FillAddressHistory(QComboBox* box) {
    if (!box)
        return;
    box->clear();
    box->addItems(ReadAddressHistory());
    // Leaves the edit field empty instead of showing the first history entry.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

void RememberTypedAddress(QComboBox* box, const QString& address) {
    if (!box || address.isEmpty())
        return;
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    // A duplicate adds nothing to the box, but the list is still written out.
    if (!list.contains(address)) {
        list = AddToAddressHistory(list, address);
        box->insertItem(0, address);
        box->setCurrentIndex(0);
    }
    WriteAddressHistory(list);
}

} // namespace brontle
