#pragma once
// The pictures of the item list by their image indexes (see ItemListPage.h): status, flag,
// enclosure, the header pictures and the group expand and collapse marks. Drawn once, 16 pixels.
#include <QPixmap>

namespace brontle {

// A null pixmap for an index without a picture.
QPixmap ItemListImage(int index);

} // namespace brontle
