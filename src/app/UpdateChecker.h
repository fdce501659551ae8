#pragma once
// The window's side of the update check: the check runs on the window's update job once per
// start (when the user lets it), a found update comes back to the window's thread as the
// question, and a yes opens the download window. The program ends after an installer was
// handed on.
#include "update/BRUpdateCheck.h"

#include <QObject>

#include <functional>

class QWidget;

namespace brontle {

class TUpdateAvailableForm;
class TWindowJob;

class TUpdateChecker : public QObject {
    Q_OBJECT
public:
    using Question = std::function<bool(const QString& text, const QString& caption)>;
    using RunForm = std::function<void(TUpdateAvailableForm& form)>;

    // Owned by the window (its parent); the key is the program's own unless given.
    explicit TUpdateChecker(QWidget* window, TUpdatePublicKey key = TUpdatePublicKey::BuiltIn());

    // Runs the check on the job unless the key is empty (a build without one) or CheckUpdates
    // is off. `ended` is called on the window's
    // thread when the program should end for an installation, with true when it should start
    // itself again (a portable install whose files were replaced in place).
    void start(TWindowJob& job, std::function<void(bool restart)> ended);
    // The question for an offer and, on yes, the download window; true when an installer was
    // handed on.
    bool offer(const TUpdateOffer& offer);
    // After an offer that handed an installer on: whether the program's files were replaced and
    // the program should start again (rather than leave the install to the package installer).
    bool restartWanted() const { return restartWanted_; }

    void setQuestion(Question question) { ask_ = std::move(question); }
    void setFormRunner(RunForm run) { runForm_ = std::move(run); }
    void setHttpOptions(const THttpOptions& http) { http_ = http; }

private:
    QWidget* window_;
    TUpdatePublicKey key_;
    THttpOptions http_;
    Question ask_;
    RunForm runForm_;
    bool restartWanted_ = false;
};

} // namespace brontle
