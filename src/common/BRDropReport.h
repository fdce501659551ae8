#pragma once
// One place where code that must carry on past a fault says what it left out. A feed with one
// broken item still shows its other items; the broken one should not vanish without a trace.
//
// The reports go to a process-wide sink: standard error by default (the command line), the
// window's log once the window installs one. Any thread may report; the sink is called on the
// reporting thread, one report at a time.
//
// For the window: install the sink once at start-up, before the refresh threads run, e.g.
//     SetDropSink([](std::string_view what, std::string_view why) { /* append to the log */ });
// and hand the text over to the UI thread from there (the sink runs on worker threads).
#include <functional>
#include <string_view>
#include <utility>

namespace brontle {

using TDropSink = std::function<void(std::string_view what, std::string_view why)>;

// Reports that `what` ("item 3 \"Title\" of a feed") was dropped, wholly or in part, because of
// `why` (the fault's message). Never raises.
void ReportDropped(std::string_view what, std::string_view why);

// Installs the sink for the whole process and returns the one it replaces. An empty sink
// restores the default, one line on standard error: "Dropped <what>: <why>".
TDropSink SetDropSink(TDropSink sink);

// Installs a sink for its lifetime and restores the previous one after (tests count reports
// this way).
class TScopedDropSink {
public:
    explicit TScopedDropSink(TDropSink sink) : previous_(SetDropSink(std::move(sink))) {}
    ~TScopedDropSink() { SetDropSink(std::move(previous_)); }
    TScopedDropSink(const TScopedDropSink&) = delete;
    TScopedDropSink& operator=(const TScopedDropSink&) = delete;

private:
    TDropSink previous_;
};

} // namespace brontle
