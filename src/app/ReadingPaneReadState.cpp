#include "app/ReadingPane.h"

#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace brontle {

namespace {

// The item elements the style's template wrote carry the item's read state in "data-read"; the
// style's script keeps its two buttons on its element. Only numbers go into the script.
QString ReadStateScript(const std::map<int, bool>& marks) {
    QStringList pairs;
    for (const auto& [id, read] : marks)
        pairs << QStringLiteral("[%1,%2]").arg(id).arg(read ? QLatin1String("true")
                                                            : QLatin1String("false"));
    return QStringLiteral(
               "(function (marks) {"
               "  marks.forEach(function (mark) {"
               "    var items = document.querySelectorAll("
               "      'main.items > article.item[data-item-id=\"' + mark[0] + '\"]');"
               "    items.forEach(function (article) {"
               "      article.setAttribute('data-read', mark[1] ? 'read-True' : 'read-');"
               "      if (article.brontleRead && article.brontleUnread) {"
               "        article.brontleRead.hidden = mark[1];"
               "        article.brontleUnread.hidden = !mark[1];"
               "      }"
               "    });"
               "  });"
               "  return true;"
               "})([%1]);")
        .arg(pairs.join(QLatin1Char(',')));
}

} // namespace

void TReadingPane::showItemsRead(const std::vector<int>& itemIds, bool read) {
    for (int id : itemIds)
        readMarks_[id] = read;
    if (loaded_)
        applyReadMarks();
}

void TReadingPane::applyReadMarks() {
    if (!view_ || readMarks_.empty() || lastPageFile_.isEmpty())
        return;
    view_->page()->runJavaScript(ReadStateScript(readMarks_));
}

} // namespace brontle
