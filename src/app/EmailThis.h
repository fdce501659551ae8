#pragma once
// "E-mail This": a mail about the selected items, handed to the desktop's mail program as a
// mailto: address. The subject is the first item's title; the body lists each item's title, the
// start of its text and its link.
#include "app/WeblogEditorText.h"

#include <QUrl>

#include <vector>

namespace brontle {

// At most this many items go into one mail.
inline constexpr int kEmailThisMaxItems = 5;
inline constexpr char kEmailThisLimitText[] =
    "Brontle Reader will only include the first five items selected.\nDo you want to continue?";

// The mailto: address for the items (in their order). Subject and body are percent-encoded in
// full, so an ampersand, a "#" or a line break in an item's text stays text of the mail.
QUrl EmailThisAddress(const std::vector<TQuotedItem>& items);

} // namespace brontle
