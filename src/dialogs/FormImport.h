#pragma once
// TImportForm ("Import Brontle Reader 1.x Data"): offers the import of the earlier version's data,
// runs it on a thread of its own with an overall and a per-node progress bar, and may stop it.
// Closing the dialog in any way marks the import as done, so it is offered only once.
#include "import/Import.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace brontle {

class TBROptions;

class TImportForm : public QDialog {
    Q_OBJECT
public:
    using Question = std::function<bool(const QString& text, const QString& caption)>;
    using Message = std::function<void(const QString& text)>;

    TImportForm(std::string dataFolder, TBROptions& settings, QWidget* parent = nullptr);
    ~TImportForm() override;

    void setQuestion(Question question) { ask_ = std::move(question); }
    void setMessage(Message message) { tell_ = std::move(message); }

    bool importStarted() const { return importStarted_; }
    bool running() const { return worker_ != nullptr; }
    QPushButton* importButton() const { return btnImport_; }
    QPushButton* cancelButton() const { return btnCancel_; }
    QProgressBar* overallBar() const { return overall_; }
    QProgressBar* feedBar() const { return perFeed_; }
    QLabel* importingLabel() const { return importing_; }
    QLineEdit* currentFile() const { return currentFile_; }
    QPlainTextEdit* log() const { return log_; }
    // The report of the finished import.
    const TImportReport& report() const { return report_; }

    void btnImportClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Bridge;
    void importEnded(const TImportReport& report);

    std::string dataFolder_;
    TBROptions& settings_;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<TImportThread> worker_;
    bool importStarted_ = false;
    TImportReport report_;
    QPushButton* btnImport_;
    QPushButton* btnCancel_;
    QProgressBar* overall_;
    QProgressBar* perFeed_;
    QLabel* importing_;
    QLineEdit* currentFile_;
    QPlainTextEdit* log_;
    Question ask_;
    Message tell_;
};

} // namespace brontle
