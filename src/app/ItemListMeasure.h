#pragma once
// Figures of the item list and the reading pane for the benchmarks (the reader's developer
// switch --measure-list): over the feed with the most items, how long selecting it takes until
// its first rows are painted, how long scrolling a page takes, how long an item click takes until
// its page has loaded, and how much memory the list holds.
#include <functional>

namespace brontle {

class TMainReaderForm;

// Runs the measurements (the event loop keeps running meanwhile), prints one line on standard
// error and calls `done`.
void MeasureItemList(TMainReaderForm& window, std::function<void()> done);

} // namespace brontle
