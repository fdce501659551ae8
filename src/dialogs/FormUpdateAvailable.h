#pragma once
// TUpdateAvailableForm ("New Brontle Reader Available"): downloads the offered installer with a
// progress bar and "Cancel", checks its signature, and on the user's word hands it on to be
// installed. Its questions and messages go through replaceable functions so that tests answer
// them without a person.
#include "retrieval/BRProxySettings.h"
#include "update/BRUpdateCheck.h"
#include "update/BRUpdateDownload.h"
#include "update/BRUpdateInstall.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brontle {

// The question asked when the check found a newer version.
QString UpdateQuestionText(const std::string& displayVersion, const std::string& productVersion);
inline constexpr const char* kUpdateQuestionCaption = "Brontle Reader Update Available";

class TUpdateAvailableForm : public QDialog {
    Q_OBJECT
public:
    using Question = std::function<bool(const QString& text, const QString& caption)>;
    using Message = std::function<void(const QString& text, const QString& caption)>;
    using Installer = std::function<TInstallResult(const std::string& installerPath)>;

    TUpdateAvailableForm(TUpdateOffer offer, TUpdatePublicKey key, std::string tempFolder,
                         THttpOptions http, QWidget* parent = nullptr);
    ~TUpdateAvailableForm() override;

    void setQuestion(Question question) { ask_ = std::move(question); }
    void setMessage(Message message) { tell_ = std::move(message); }
    void setInstaller(Installer installer) { install_ = std::move(installer); }

    // Set once the installer was handed on: the program should end (and start again after a
    // portable update).
    bool installChosen() const { return installChosen_; }
    bool restartWanted() const { return restartWanted_; }
    bool downloadRunning() const { return bool(worker_.joinable()) && !finished_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* label() const { return label_; }
    // Starts the download (also done when the window is first shown).
    void startDownload();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void downloadFinished(const TUpdateDownloadResult& result);
    void stopWorker();

    TUpdateDownload download_;
    QLabel* label_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QTimer progressTimer_;
    std::thread worker_;
    bool finished_ = false;
    bool installChosen_ = false;
    bool restartWanted_ = false;
    bool closingAfterFinish_ = false;
    Question ask_;
    Message tell_;
    Installer install_;
};

} // namespace brontle
