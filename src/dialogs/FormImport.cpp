/*
 * Offers to import data from an earlier version, then runs the import on a worker thread while two
 * progress bars and a log follow it. The worker reports through the Bridge observer. Each Bridge
 * callback is queued onto the dialog's thread and dropped if the dialog is gone by then. The
 * worker's completion callback is queued the same way into importEnded, which waits for the
 * thread, keeps the report and closes the dialog. closeEvent asks before stopping a running
 * import, waits for the thread, and marks the import done on every close it accepts.
 */
#include "dialogs/FormImport.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/PlainText.h"
#include "settings/BROptions.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace brontle {

namespace {
constexpr int kClientWidth = 515;
// The dialog grows from this 72-pixel strip, which holds the offer and buttons, to the 202-pixel
// height that also shows both bars.
constexpr int kOfferHeight = 72;
constexpr int kProgressHeight = 202;
} // namespace

// Carries what the importing thread tells to the dialog's own thread.
class TImportForm::Bridge : public IImportObserver {
public:
    explicit Bridge(TImportForm* form) : form_(form) {}

    // Each opened file advances the overall bar one step, as does each skipped outline. The bar
    // therefore fills only if the maximum from OverallMaximum counts both.
    void OpeningFile(const std::string& path) override {
        post([path](TImportForm& f) {
            f.currentFile_->setText(ToQ(std::string(kOpeningFilePrefix) + path));
            f.overall_->setValue(f.overall_->value() + 1);
        });
    }
    void OutlineSkipped() override {
        post([](TImportForm& f) { f.overall_->setValue(f.overall_->value() + 1); });
    }
    void OverallMaximum(int steps) override {
        post([steps](TImportForm& f) { f.overall_->setMaximum(steps); });
    }
    void ImportingNode(const std::string& name, int itemCount) override {
        post([name, itemCount](TImportForm& f) {
            f.importing_->setText(ToQ(ImportingLabel(name, itemCount)));
            // A node with no items still gets the range 0 to 1, because a range of 0 to 0 makes a
            // Qt bar show a busy indicator.
            f.perFeed_->setMaximum(std::max(itemCount, 1));
            f.perFeed_->setValue(0);
        });
    }
    void ItemsSaved(int count) override {
        post([count](TImportForm& f) { f.perFeed_->setValue(f.perFeed_->value() + count); });
    }
    void Failure(const std::string& line) override {
        post([line](TImportForm& f) { f.log_->appendPlainText(ToQ(line)); });
    }

private:
    // Copies the change and queues it on the form's thread. The QPointer, checked when the call
    // runs, skips changes for a form deleted in between.
    template <class F> void post(F change) {
        QPointer<TImportForm> form(form_);
        QMetaObject::invokeMethod(
            form_,
            [form, change] {
                if (form)
                    change(*form);
            },
            Qt::QueuedConnection);
    }
    TImportForm* form_;
};

TImportForm::TImportForm(std::string dataFolder, TBROptions& settings, QWidget* parent)
    : QDialog(parent), dataFolder_(std::move(dataFolder)), settings_(settings),
      bridge_(std::make_unique<Bridge>(this)) {
    setWindowTitle(ToQ(std::string(kImportFormCaption)));
    // Starts at offer height; the progress widgets lie below and stay hidden until btnImportClick
    // grows the dialog.
    setFixedSize(kClientWidth, kOfferHeight);

    auto* offer = new QLabel(ToQ(std::string(kImportOfferText)), this);
    offer->setWordWrap(true);
    offer->setGeometry(8, 4, kClientWidth - 16, 34);
    btnImport_ = new QPushButton(ToQ(std::string(kImportDataButton)), this);
    btnImport_->setGeometry(kClientWidth - 184, 42, 88, 25);
    btnImport_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setGeometry(kClientWidth - 92, 42, 84, 25);

    auto* overallLabel = new QLabel(QStringLiteral("Overall progress:"), this);
    overallLabel->setGeometry(8, 80, 200, 18);
    overall_ = new QProgressBar(this);
    overall_->setGeometry(8, 100, kClientWidth - 16, 20);
    // The range 0 to 1 holds until OverallMaximum sets the real step count.
    overall_->setRange(0, 1);
    overall_->setValue(0);
    // It names the feeds of the earlier data, as their servers titled them.
    importing_ = PlainLabel(QStringLiteral("Importing:"), this);
    importing_->setGeometry(8, 130, kClientWidth - 16, 18);
    perFeed_ = new QProgressBar(this);
    perFeed_->setGeometry(8, 150, kClientWidth - 16, 20);
    perFeed_->setRange(0, 1);
    perFeed_->setValue(0);
    // Below the part the dialog ever shows: kept for whoever looks into the dialog.
    currentFile_ = new QLineEdit(this);
    currentFile_->setReadOnly(true);
    currentFile_->setGeometry(8, 220, kClientWidth - 16, 22);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setGeometry(8, 250, kClientWidth - 16, 120);

    connect(btnImport_, &QPushButton::clicked, this, &TImportForm::btnImportClick);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::close);

    // By default, questions and messages use message boxes; setQuestion and setMessage can replace
    // them.
    ask_ = [this](const QString& text, const QString& caption) {
        return ShowPlainMessage(this, QMessageBox::Warning, caption, text,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    tell_ = [this](const QString& text) {
        ShowPlainMessage(this, QMessageBox::Information, windowTitle(), text);
    };
}

// A dialog destroyed mid-import stops the worker and blocks in Wait before the thread object and
// the bridge it uses are destroyed.
TImportForm::~TImportForm() {
    if (worker_) {
        worker_->Terminate();
        worker_->Wait();
    }
}

void TImportForm::btnImportClick() {
    // A second click does nothing, so only one worker is ever created per dialog.
    if (importStarted_)
        return;
    setFixedSize(kClientWidth, kProgressHeight);
    importStarted_ = true;
    btnImport_->setEnabled(false);
    // The thread borrows the settings and the bridge. The form owns both and destroys worker_
    // before bridge_.
    worker_ = std::make_unique<TImportThread>(dataFolder_, settings_, bridge_.get());
    QPointer<TImportForm> self(this);
    // This callback runs on the worker thread, so it only queues importEnded onto the dialog's
    // thread, carrying a copy of the report.
    worker_->Start([self](const TImportReport& report) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, report] {
                if (self)
                    self->importEnded(report);
            },
            Qt::QueuedConnection);
    });
}

void TImportForm::importEnded(const TImportReport& report) {
    // If closeEvent already stopped and reset the worker, a completion queued in between finds
    // worker_ null and is ignored.
    if (!worker_)
        return; // already dealt with when the dialog was closed
    // Waiting before reset makes sure the thread has ended before its object is destroyed.
    worker_->Wait();
    worker_.reset();
    report_ = report;
    tell_(ToQ(std::string(kImportFinished)));
    // close passes through closeEvent, which finds no worker and only marks the import done.
    close();
}

void TImportForm::closeEvent(QCloseEvent* event) {
    if (worker_ && !worker_->Terminated()) {
        if (!ask_(ToQ(std::string(kImportCancelQuestion)), windowTitle())) {
            // Answering No keeps the dialog open and the import running.
            event->ignore();
            return;
        }
        // The node under way is finished (or not begun) before the import stops.
        worker_->Terminate();
        worker_->Wait();
        worker_.reset();
        tell_(ToQ(std::string(kImportFinished)));
    }
    // Reached on every close that was not refused, whether the import finished, was stopped or
    // never started.
    settings_.SetImportDone(true);
    event->accept();
    QDialog::closeEvent(event);
    // The result is Accepted once an import has started, even if it was stopped, and Rejected when
    // only the offer was seen.
    done(importStarted_ ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace brontle
