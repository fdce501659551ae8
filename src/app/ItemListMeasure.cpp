#include "app/ItemListMeasure.h"

#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListPane.h"
#include "app/ItemListView.h"
#include "app/MainReaderForm.h"
#include "app/ReadingPane.h"
#include "store/BRDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace brontle {

namespace {

double Ms(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop until the condition holds or the time is up.
void WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Small blocks in the heap and large ones mapped on their own (a list's arrays are large).
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

int BiggestFeed() {
    return int(SharedConnection()
                   .QueryInt("SELECT FeedId FROM FeedItem GROUP BY FeedId ORDER BY COUNT(*) DESC "
                             "LIMIT 1")
                   .value_or(-1));
}

} // namespace

void MeasureItemList(TMainReaderForm& window, std::function<void()> done) {
    TFeedTreePane* tree = window.feedTree();
    TItemListPane* list = window.itemListPane();
    TFeedNode* node = tree->model()->nodeById(BiggestFeed());
    if (!list || !node) {
        std::fprintf(stderr, "brontle-reader: no items to measure\n");
        done();
        return;
    }
    TItemListView* view = list->view();

    // Selecting the feed: the list query, the first page of texts and the paint.
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    QElapsedTimer clock;
    clock.start();
    tree->view()->selectionModel()->setCurrentIndex(tree->model()->indexOf(node),
                                                    QItemSelectionModel::ClearAndSelect);
    (void)view->viewport()->grab(); // paints the rows into a picture, as the screen would
    const double selectMs = Ms(clock);
    const int firstRows = list->itemCount();
    // A large list shows its first page at once and completes itself from the event loop.
    WaitFor([list] { return list->listComplete(); }, 60000);
    (void)view->viewport()->grab();
    const double wholeMs = Ms(clock);
    const std::size_t heapAfter = HeapInUse();
    const int items = list->itemCount();

    // Scrolling page by page: each step loads texts when it leaves the loaded rows.
    std::vector<double> scrolls;
    for (int step = 0; step < 50; ++step) {
        clock.restart();
        view->setTopRow(view->topRow() + std::max(1, view->visibleRowCount()));
        (void)view->viewport()->grab();
        scrolls.push_back(Ms(clock));
    }
    std::sort(scrolls.begin(), scrolls.end());
    view->setTopRow(0);

    // A click on an item row until its page has loaded (the display job's settle time included).
    TReadingPane* pane = window.readingPane();
    pane->browser(); // the engine starts once per run; not part of a click
    WaitFor([] { return false; }, 300);
    std::vector<double> clicks;
    for (int i = 0; i < 5; ++i) {
        const QString before = pane->lastPageFile();
        clock.restart();
        list->cellClicked(list->rows().rowOfPosition(i), kColTitle, {});
        WaitFor([&] { return pane->lastPageFile() != before && pane->lastPageShown(); }, 10000);
        clicks.push_back(Ms(clock));
    }
    std::sort(clicks.begin(), clicks.end());

    std::fprintf(stderr,
                 "brontle-reader: list of %d items%s: first rows %.1f ms (%d rows), whole list "
                 "%.1f ms; page scroll median %.2f ms, max %.2f ms; item page median %.1f ms, max "
                 "%.1f ms; list memory %.2f MB (heap growth %.2f MB)\n",
                 items, list->grouping() ? " in groups" : "", selectMs, firstRows, wholeMs,
                 scrolls[scrolls.size() / 2], scrolls.back(), clicks[clicks.size() / 2],
                 clicks.back(), list->memoryBytes() / 1048576.0,
                 (double(heapAfter) - double(heapBefore)) / 1048576.0);
    done();
}

} // namespace brontle
