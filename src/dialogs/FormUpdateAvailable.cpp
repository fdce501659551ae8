/*
 * Runs the update download dialog. Showing the window starts TUpdateDownload::Run on a worker
 * thread, a 25 ms timer copies the received count into the progress bar, and the worker queues
 * downloadFinished back to the GUI thread. downloadFinished reports failures or, for a verified
 * file, asks whether to install and records the outcome. Closing during a download asks first,
 * then cancels and joins the worker. finished_ makes sure the result is handled once, and the
 * destructor stops the worker so the thread never outlives the form.
 */
#include "dialogs/FormUpdateAvailable.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/PlainText.h"
#include "platform/BRPaths.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace brontle {

// Example: ("2.1", "2.0") gives "...newest version available is 2.1 and the current version is
// 2.0." followed by a line break and the question.
QString UpdateQuestionText(const std::string& displayVersion, const std::string& productVersion) {
    return ToQ("Brontle Reader Update:  The newest version available is " + displayVersion +
               " and the current version is " + productVersion + ". \nWould you like to upgrade?");
}

TUpdateAvailableForm::TUpdateAvailableForm(TUpdateOffer offer, TUpdatePublicKey key,
                                           std::string tempFolder, THttpOptions http,
                                           QWidget* parent)
    : QDialog(parent), download_(offer, std::move(key), std::move(tempFolder), std::move(http)) {
    setWindowTitle(QStringLiteral("New Brontle Reader Available"));
    // The version text comes from the publisher's manifest.
    label_ = PlainLabel(ToQ(DownloadingLabel(offer.displayVersion)), this);
    // Example: a 3 GiB limit is 3,221,225,472 bytes, above the int maximum of 2,147,483,647, but
    // only 3,145,728 in kilobytes.
    progress_ = new QProgressBar(this);
    // The bar counts kilobytes: a byte count of a large file does not fit its int.
    progress_->setRange(0, static_cast<int>(download_.Limit() / 1024));
    progress_->setValue(0);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(progress_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);

    // These are the default handlers; setQuestion, setMessage and setInstaller replace them.
    ask_ = [this](const QString& text, const QString& caption) {
        return ShowPlainMessage(this, QMessageBox::Question, caption, text,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    tell_ = [this](const QString& text, const QString& caption) {
        ShowPlainMessage(this, QMessageBox::Critical, caption, text);
    };
    install_ = [](const std::string& path) {
        return InstallVerifiedUpdate(path, GetProgramFolder());
    };
    progressTimer_.setInterval(25);
    // Polls from the GUI thread, since the worker only calls download_.Run and never touches the
    // widgets.
    connect(&progressTimer_, &QTimer::timeout, this,
            [this] { progress_->setValue(static_cast<int>(download_.Received() / 1024)); });
}

TUpdateAvailableForm::~TUpdateAvailableForm() {
    stopWorker();
}

void TUpdateAvailableForm::stopWorker() {
    // Cancel comes before the join, so a running download returns instead of being waited out.
    download_.Cancel();
    if (worker_.joinable())
        worker_.join();
    progressTimer_.stop();
}

void TUpdateAvailableForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startDownload();
}

void TUpdateAvailableForm::startDownload() {
    // A second call, or one made after the result was handled, does nothing; showEvent calls this
    // on every show.
    if (worker_.joinable() || finished_)
        return;
    QPointer<TUpdateAvailableForm> self(this);
    worker_ = std::thread([this, self] {
        const TUpdateDownloadResult result = download_.Run();
        // Queued, so downloadFinished runs on the form's thread after the worker's last step.
        QMetaObject::invokeMethod(
            self.data(), [this, result] { downloadFinished(result); }, Qt::QueuedConnection);
    });
    progressTimer_.start();
}

void TUpdateAvailableForm::downloadFinished(const TUpdateDownloadResult& result) {
    if (finished_)
        return; // cancelled from the window, which has dealt with it
    // The worker has already queued this call, so the join only waits for it to return.
    if (worker_.joinable())
        worker_.join();
    progressTimer_.stop();
    finished_ = true;
    progress_->setValue(static_cast<int>(download_.Received() / 1024));
    // Set before any message box, so that the close() at the end skips the cancel question.
    closingAfterFinish_ = true;
    switch (result.status) {
    case TUpdateDownloadStatus::Cancelled:
        break;
    case TUpdateDownloadStatus::DownloadFailed:
        tell_(ToQ(kUpdateDownloadFailedMessage), ToQ(kUpdateDownloadFailedCaption));
        break;
    case TUpdateDownloadStatus::Corrupted:
        tell_(ToQ(kUpdateCorruptedMessage), ToQ(kUpdateCorruptedCaption));
        break;
    case TUpdateDownloadStatus::Verified:
        // The download is complete, so Cancel is disabled while the user is asked about
        // installing.
        cancel_->setEnabled(false);
        if (ask_(QStringLiteral(
                     "Would you like to exit Brontle Reader and install the new version?"),
                 QStringLiteral("Open New Version?"))) {
            TInstallResult installed = TInstallResult::Refused;
            try {
                installed = install_(result.filePath);
            } catch (const std::exception& e) {
                // An installer error is shown and leaves the result as Refused, so installChosen_
                // stays false.
                tell_(ToQ(e.what()), QStringLiteral("Error"));
            }
            installChosen_ = installed != TInstallResult::Refused;
            // Only an Unpacked result asks for a restart; any other result that is not Refused
            // sets installChosen_ alone.
            restartWanted_ = installed == TInstallResult::Unpacked;
        }
        break;
    }
    close();
}

void TUpdateAvailableForm::closeEvent(QCloseEvent* event) {
    // The question is asked only while a download is still running and the close does not come
    // from downloadFinished.
    if (!closingAfterFinish_ && worker_.joinable() && !finished_) {
        if (!ask_(QStringLiteral("Do you want to cancel the auto update?"),
                  QStringLiteral("Cancel Auto Update"))) {
            event->ignore();
            return;
        }
        // After this, the worker's queued downloadFinished finds finished_ set and returns.
        stopWorker();
        finished_ = true;
    }
    event->accept();
    QDialog::closeEvent(event);
    // Accepted only when the installer was handed on; every other ending, Cancel included,
    // rejects.
    done(installChosen_ ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace brontle
