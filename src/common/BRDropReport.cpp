/*
 * Routes reports of dropped items to one process-wide sink, which is standard error until
 * SetDropSink installs another. The shared state lives in a function-local static. ReportDropped
 * copies the sink's shared pointer under one mutex and calls the sink under a second one. A sink
 * replaced during a report therefore stays alive until that report ends, and no two reports run at
 * the same time.
 */
#include "common/BRDropReport.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace brontle {

namespace {

struct DropSinkState {
    std::mutex mutex;
    std::shared_ptr<const TDropSink> sink; // null: standard error
    std::mutex reportMutex;                // one report at a time, lines never interleave
};

DropSinkState& State() {
    static DropSinkState state;
    return state;
}

void WriteToStandardError(std::string_view what, std::string_view why) {
    std::string line = "Dropped ";
    line.append(what);
    line += ": ";
    line.append(why);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void ReportDropped(std::string_view what, std::string_view why) {
    DropSinkState& state = State();
    std::shared_ptr<const TDropSink> sink;
    {
        std::lock_guard lock(state.mutex);
        // The pointer is copied under the lock, so the call below runs without holding
        // state.mutex.
        sink = state.sink;
    }
    try {
        std::lock_guard lock(state.reportMutex);
        if (sink)
            (*sink)(what, why);
        else
            WriteToStandardError(what, why);
    } catch (...) {
        // A report must never become a fault of the code that carries on.
    }
}

TDropSink SetDropSink(TDropSink sink) {
    DropSinkState& state = State();
    // An empty sink stores null, which sends reports back to standard error.
    auto next = sink ? std::make_shared<const TDropSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(state.mutex);
    std::shared_ptr<const TDropSink> previous = std::exchange(state.sink, std::move(next));
    // The previous sink is returned, or an empty TDropSink when standard error was in use, so a
    // caller can put back what was there.
    return previous ? *previous : TDropSink();
}

} // namespace brontle
