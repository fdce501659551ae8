/*
 * Checks for a program update away from the window's thread and, when one is found, asks the user
 * and runs the download window on the window's thread. start gives the job a handler that calls
 * CheckForUpdate with the job's own stop test, then queues the offer back to the checker's thread.
 * offer asks through ask_, runs the form through runForm_ and records restartWanted_, which the
 * queued call passes to ended. ask_ and runForm_ start as real dialogs here, and the setters can
 * replace them.
 */
#include "app/UpdateChecker.h"

#include "app/WindowJobs.h"
#include "dialogs/FormUpdateAvailable.h"
#include "dialogs/PlainText.h"
#include "platform/BRPaths.h"
#include "settings/BROptions.h"
#include "store/BRVersionInfo.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace brontle {

TUpdateChecker::TUpdateChecker(QWidget* window, TUpdatePublicKey key)
    : QObject(window), window_(window), key_(std::move(key)),
      http_(HttpOptionsFromSettings(Options())) {
    // Kept on top, raised and activated so the question does not stay behind other windows; only
    // Yes counts as consent, and closing the box answers no.
    ask_ = [this](const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        window_);
        MakePlain(box);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.raise();
        box.activateWindow();
        return box.exec() == QMessageBox::Yes;
    };
    runForm_ = [](TUpdateAvailableForm& form) { form.exec(); };
}

void TUpdateChecker::start(TWindowJob& job, std::function<void(bool restart)> ended) {
    // A build without a key has no update check: its updates come with the package manager. And
    // the user's choice in the options: no check, no request to the publisher's server.
    if (key_.Empty() || !Options().GetCheckUpdates())
        return;
    // The handler can outlive the checker: the QPointer becomes null when the checker is deleted,
    // and the queued call then does nothing. The key is copied by value, so the job never reads
    // key_.
    QPointer<TUpdateChecker> self(this);
    const TUpdatePublicKey key = key_;
    job.setHandler([self, key, ended = std::move(ended)](TJobControl& control) {
        std::optional<TUpdateOffer> found =
            CheckForUpdate(Options(), key, [&control] { return control.terminated(); });
        // No offer, or the job was told to stop: nothing is queued to the window.
        if (!found || control.terminated())
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, offer = *found, ended] {
                // offer returns true only when an installer was handed on; restartWanted is read
                // right after it, on the same thread.
                if (self && self->offer(offer) && ended)
                    ended(self->restartWanted());
            },
            Qt::QueuedConnection);
    });
    job.start();
}

bool TUpdateChecker::offer(const TUpdateOffer& offer) {
    // Reset first, so a declined or failed offer never leaves an earlier true behind.
    restartWanted_ = false;
    if (!ask_(UpdateQuestionText(offer.displayVersion, VersionInfo().ProductVersion()),
              QString::fromLatin1(kUpdateQuestionCaption)))
        return false;
    std::string tempFolder;
    try {
        tempFolder = GetTempFolder();
    } catch (const std::exception&) {
        return false;
    }
    TUpdateAvailableForm form(offer, key_, tempFolder, http_, window_);
    runForm_(form);
    // A restart wish without an install stays false.
    restartWanted_ = form.installChosen() && form.restartWanted();
    return form.installChosen();
}

} // namespace brontle
