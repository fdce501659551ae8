/*
 * Runs a feed address check on a thread of its own for each start and posts the outcome back to
 * the object's thread. Each start stops the previous check through its shared stop flag and raises
 * a generation number. deliver drops an outcome whose generation is stale or that arrives after
 * cancel. Threads that have set their ended flag are joined at the next start, and the destructor
 * stops the current check and joins every thread.
 */
#include "dialogs/FeedAddressChecker.h"

#include "retrieval/BRProxySettings.h"

#include <QMetaObject>

namespace brontle {

TFeedAddressCheckFunction NetworkFeedAddressCheck() {
    return [](const std::string& address, const std::string& userName, const std::string& password,
              const std::function<bool()>& shouldAbort) {
        return CheckFeedAddress(address, userName, password, CurrentHttpOptions(), shouldAbort);
    };
}

TFeedAddressChecker::TFeedAddressChecker(TFeedAddressCheckFunction check, QObject* parent)
    : QObject(parent), check_(std::move(check)) {}

TFeedAddressChecker::~TFeedAddressChecker() {
    if (stop_)
        stop_->store(true);
    for (Worker& worker : workers_)
        if (worker.thread.joinable())
            worker.thread.join();
}

void TFeedAddressChecker::start(const std::string& address, const std::string& userName,
                                const std::string& password) {
    cancel();
    // Joins only threads that have already finished, so starting never waits on a running network
    // request.
    joinEnded();
    running_ = true;
    const unsigned generation = ++generation_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    Worker worker;
    worker.ended = ended;
    worker.thread =
        std::thread([this, generation, stop, ended, check = check_, address, userName, password] {
            TFeedAddressCheck outcome;
            try {
                outcome = check(address, userName, password, [stop] { return stop->load(); });
            } catch (const std::exception& e) {
                // A failed or stopped check becomes a default outcome that carries only the
                // exception's message.
                outcome = {};
                outcome.message = e.what();
            }
            // The object outlives this thread (its destructor joins it); a call posted to it is
            // dropped by Qt if it is deleted before the UI thread gets to it.
            if (!stop->load())
                QMetaObject::invokeMethod(
                    this, [this, generation, outcome] { deliver(generation, outcome); },
                    Qt::QueuedConnection);
            // Set last, after the post, so the join in joinEnded returns at once.
            ended->store(true);
        });
    workers_.push_back(std::move(worker));
}

void TFeedAddressChecker::cancel() {
    if (stop_)
        stop_->store(true);
    stop_.reset();
    running_ = false;
}

void TFeedAddressChecker::deliver(unsigned generation, const TFeedAddressCheck& check) {
    if (generation != generation_ || !running_)
        return;
    running_ = false;
    stop_.reset();
    emit finished(check);
}

void TFeedAddressChecker::joinEnded() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.ended->load())
            return false;
        worker.thread.join();
        return true;
    });
}

} // namespace brontle
