#pragma once
// Runs the check of a feed address (retrieval/BRFeedAddressCheck.h) on a thread of its own, so
// the dialog that asked stays responsive, and hands the outcome back on the UI thread.
#include "retrieval/BRFeedAddressCheck.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brontle {

// The check itself: address, user name, password and a stop test in; the outcome out. It may
// raise (EHttpAborted when stopped).
using TFeedAddressCheckFunction = std::function<TFeedAddressCheck(
    const std::string& address, const std::string& userName, const std::string& password,
    const std::function<bool()>& shouldAbort)>;

// The check over the network with the connection settings of the moment.
TFeedAddressCheckFunction NetworkFeedAddressCheck();

class TFeedAddressChecker : public QObject {
    Q_OBJECT
public:
    explicit TFeedAddressChecker(TFeedAddressCheckFunction check, QObject* parent = nullptr);
    // Stops a check still running and waits for its thread.
    ~TFeedAddressChecker() override;

    // Starts a check; one still running is stopped first and its outcome never reported.
    void start(const std::string& address, const std::string& userName,
               const std::string& password);
    // Stops the running check; its outcome is not reported. The thread ends on its own.
    void cancel();
    bool running() const { return running_; }

signals:
    void finished(const brontle::TFeedAddressCheck& check);

private:
    void deliver(unsigned generation, const TFeedAddressCheck& check);
    void joinEnded();

    TFeedAddressCheckFunction check_;
    unsigned generation_ = 0;
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> stop_;
    // Threads are joined once they have ended (or by the destructor), so neither Cancel nor a
    // new check waits for the network.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Worker> workers_;
};

} // namespace brontle
