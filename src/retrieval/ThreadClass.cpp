#include "retrieval/ThreadClass.h"

#include <pthread.h>

namespace brontle {

TBRThread::TBRThread(std::string name) : name_(std::move(name)), finished_(true) {}

TBRThread::~TBRThread() {
    Finish();
}

void TBRThread::Start() {
    if (started_.exchange(true))
        return;
    finished_.Reset();
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        finished_.Set(); // it never ran
        throw;
    }
}

void TBRThread::Run() {
    // The system keeps at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    try {
        Execute();
    } catch (...) {
        // A worker's failures are its own; nothing may escape a thread.
    }
    finished_.Set();
}

void TBRThread::Terminate() {
    terminated_.store(true);
    stop_.Set();
    OnTerminate();
}

void TBRThread::Finish() {
    Terminate();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach(); // a thread cannot wait for itself
        else
            thread_.join();
    }
}

bool TBRThread::SleepOrStop(std::chrono::milliseconds time) const {
    if (Terminated())
        return true;
    if (time.count() <= 0)
        return false;
    return stop_.Wait(time);
}

} // namespace brontle
