/*
 * Keeps a process-wide list of TRefreshPassListener objects, which join it when constructed and
 * leave it when destroyed; NotifyRefreshPassEnded calls each one's function. One mutex guards the
 * list for joining, leaving and notifying.
 */
#include "retrieval/BRRefreshPass.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace brontle {

namespace {

// Function-local statics exist before the first listener is built, whatever the order of static
// initialization.
std::mutex& ListenersMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<TRefreshPassListener*>& Listeners() {
    static std::vector<TRefreshPassListener*> listeners;
    return listeners;
}

} // namespace

TRefreshPassListener::TRefreshPassListener(std::function<void()> passEnded)
    : passEnded_(std::move(passEnded)) {
    std::lock_guard lock(ListenersMutex());
    Listeners().push_back(this);
}

TRefreshPassListener::~TRefreshPassListener() {
    // Under the lock: once this returns, no call to the function is running or to come.
    std::lock_guard lock(ListenersMutex());
    auto& listeners = Listeners();
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void NotifyRefreshPassEnded() {
    std::lock_guard lock(ListenersMutex());
    // The functions run with the lock held, so none of them may create or destroy a listener.
    for (TRefreshPassListener* listener : Listeners())
        if (listener->passEnded_)
            listener->passEnded_();
}

} // namespace brontle
