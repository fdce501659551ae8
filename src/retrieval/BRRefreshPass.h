#pragma once
// The end of a refresh pass, for work that belongs after the refreshes rather than between them
// (the automatic deletion of old items). A pass ends when the slurper's queue is empty and its
// last running updater has ended.
#include <functional>

namespace brontle {

// Calls the function, on the slurper's thread, at the end of every refresh pass of any slurper
// while the object lives. The function must return quickly (set an event, queue work).
class TRefreshPassListener {
public:
    explicit TRefreshPassListener(std::function<void()> passEnded);
    ~TRefreshPassListener();
    TRefreshPassListener(const TRefreshPassListener&) = delete;
    TRefreshPassListener& operator=(const TRefreshPassListener&) = delete;

private:
    std::function<void()> passEnded_;
    friend void NotifyRefreshPassEnded();
};

// Calls every listener; the slurper calls it.
void NotifyRefreshPassEnded();

} // namespace brontle
