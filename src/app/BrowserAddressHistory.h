#pragma once
// The address box's list: the typed-address history kept in the per-user key store under
// "Software\Microsoft\Internet Explorer\TypedURLs" as the values "Url1" to "Url25", newest first.
#include <QString>
#include <QStringList>

class QComboBox;

namespace brontle {

inline constexpr const char* kTypedUrlsKey = "Software\\Microsoft\\Internet Explorer\\TypedURLs";
inline constexpr int kTypedUrlsKept = 25;

// The stored addresses in number order (missing numbers are skipped).
QStringList ReadAddressHistory();
// The list after typing `address`: it goes to the top unless the list already holds it.
QStringList AddToAddressHistory(QStringList list, const QString& address);
// Writes the first 25 entries as "Url1", "Url2", ...; false when the store cannot be written.
bool WriteAddressHistory(const QStringList& list);

// Clears the box's list and fills it from the history.
void FillAddressHistory(QComboBox* box);
// Go in the address box: the text joins the box's list and the history.
void RememberTypedAddress(QComboBox* box, const QString& address);

} // namespace brontle
