/*
 * Shows a paged tour, each page a picture plus an HTML text, read from files unpacked from an
 * archive into a folder that defaults to the temporary folder. The constructor unpacks the files
 * when needed and shows page 0, throwing if that fails. ShowIntroduction therefore builds the form
 * inside a try and reports the error instead of opening. Next and Previous move one page at a time
 * through showPage, which reads both files before changing any widget, and then set the button
 * captions and enablement from the new page number.
 */
#include "dialogs/FormIntroduction.h"

#include "common/BRArchive.h"
#include "common/BRIOUtils.h"
#include "platform/BRPaths.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>

#include <filesystem>
#include <memory>

namespace brontle {

namespace {

constexpr int kClientWidth = 561;
constexpr int kClientHeight = 354;
constexpr int kPictureSide = 167;
const QString kNextCaption = QStringLiteral("&Next >");
const QString kFinishedCaption = QStringLiteral("&Finished");

// Expects page from 0 to kTutorialPageCount - 1, used as an index into kTutorialPictures.
std::string PicturePath(const std::string& folder, int page) {
    return folder + std::string(kTutorialPictures[static_cast<size_t>(page)]);
}

} // namespace

// Pages count from 1 in file names: page 0 gives "page1.html", page 7 gives "page8.html".
std::string TutorialTextName(int page) {
    return "page" + std::to_string(page + 1) + ".html";
}

void PrepareTutorialFiles(const std::string& folder) {
    std::error_code ec;
    // The first picture stands for the whole set. The error_code overload keeps exists from
    // throwing, and an error counts as absent.
    if (std::filesystem::exists(PicturePath(folder, 0), ec))
        return;
    const std::string archive = GetApplicationFolder() + std::string(kTutorialArchive);
    if (!std::filesystem::exists(archive, ec))
        throw EIOError("Cannot open file '" + archive + "': the introduction is not installed");
    // Extraction errors propagate to the caller, which is the form constructor.
    ExtractArchive(archive, folder);
}

TIntroductionForm::TIntroductionForm(QWidget* parent, const std::string& folder)
    : TBRDialog(parent), folder_(folder.empty() ? GetTempFolder() : folder) {
    // A trailing slash lets file names be appended directly to folder_.
    if (folder_.back() != '/')
        folder_ += '/';
    setObjectName(QStringLiteral("IntroductionForm"));
    setWindowTitle(QStringLiteral("Introduction"));

    // The pages were written for these sizes: the picture box takes a screenshot scaled to its
    // width, the text box a page of text without scrolling.
    imTutorial_ = new QLabel(this);
    imTutorial_->setObjectName(QStringLiteral("imTutorial"));
    imTutorial_->setGeometry(16, 16, kPictureSide, kPictureSide);
    imTutorial_->setAlignment(Qt::AlignCenter);
    jreTutorial_ = new QTextBrowser(this);
    jreTutorial_->setObjectName(QStringLiteral("jreTutorial"));
    // The text box sits against the right edge at x = 561 - 16 - 353 = 192, leaving 16 to 183 for
    // the picture.
    jreTutorial_->setGeometry(kClientWidth - 16 - 353, 16, 353, 291);
    jreTutorial_->setFrameShape(QFrame::NoFrame);
    // Clicked links do not replace the page's text.
    jreTutorial_->setOpenLinks(false);
    jreTutorial_->viewport()->setAutoFillBackground(false);

    btnPrevious_ = new QPushButton(QStringLiteral("< &Previous"), this);
    btnPrevious_->setObjectName(QStringLiteral("btnPrevious"));
    btnNext_ = new QPushButton(kNextCaption, this);
    btnNext_->setObjectName(QStringLiteral("btnNext"));
    btnClose_ = new QPushButton(QStringLiteral("&Close"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    const int buttonTop = kClientHeight - 16 - 26;
    btnClose_->setGeometry(kClientWidth - 16 - 88, buttonTop, 88, 26);
    btnNext_->setGeometry(kClientWidth - 16 - 88 - 8 - 88, buttonTop, 88, 26);
    // Buttons run right to left with 8-pixel gaps: Close at x 457, Next at 361, Previous at 265,
    // all with top 354 - 16 - 26 = 312.
    btnPrevious_->setGeometry(kClientWidth - 16 - 3 * 88 - 2 * 8, buttonTop, 88, 26);
    btnPrevious_->setEnabled(false);
    btnNext_->setDefault(true);
    btnNext_->setAutoDefault(true);
    connect(btnNext_, &QPushButton::clicked, this, &TIntroductionForm::next);
    connect(btnPrevious_, &QPushButton::clicked, this, &TIntroductionForm::previous);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(kClientWidth, kClientHeight);

    // Exceptions leave the constructor, so no form exists when the tour cannot open.
    PrepareTutorialFiles(folder_);
    showPage(0);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    btnNext_->setFocus();
}

void TIntroductionForm::showPage(int page) {
    // Both files are read before either box changes, so a missing one leaves the page whole.
    const std::string picturePath = PicturePath(folder_, page);
    QImage picture;
    if (!picture.load(ToQ(picturePath)))
        throw EIOError("Cannot open file '" + picturePath + "'");
    const std::string text = ReadTextFile(folder_ + TutorialTextName(page));
    // Only pictures larger than 167 pixels on a side are scaled, keeping their aspect ratio: 334
    // by 200 becomes 167 by 100.
    imTutorial_->setPixmap(
        QPixmap::fromImage(picture.width() > kPictureSide || picture.height() > kPictureSide
                               ? picture.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation)
                               : picture));
    jreTutorial_->setHtml(ToQ(text));
    // page_ changes only after both boxes are set, so after a failure it still names the page on
    // screen.
    page_ = page;
}

void TIntroductionForm::next() {
    if (page_ == kTutorialPageCount - 1) {
        accept();
        return;
    }
    // On failure the error is reported and page_, captions and buttons stay as they were.
    if (!runReportingErrors([this] { showPage(page_ + 1); }))
        return;
    if (page_ == kTutorialPageCount - 1)
        btnNext_->setText(kFinishedCaption);
    btnPrevious_->setEnabled(true);
}

void TIntroductionForm::previous() {
    if (page_ == 0)
        return;
    if (!runReportingErrors([this] { showPage(page_ - 1); }))
        return;
    if (page_ == 0) {
        btnPrevious_->setEnabled(false);
        btnNext_->setFocus();
    }
    // Leaving the last page restores the Next caption.
    btnNext_->setText(kNextCaption);
}

bool ShowIntroduction(QWidget* parent, const DialogErrorReporter& report) {
    std::unique_ptr<TIntroductionForm> form;
    try {
        form = std::make_unique<TIntroductionForm>(parent);
    } catch (const std::exception& e) {
        // A given reporter handles this opening failure and, through setErrorReporter, later page
        // errors too.
        if (report)
            report(parent, e.what());
        else
            ShowDialogError(parent, e.what());
        return false;
    }
    if (report)
        form->setErrorReporter(report);
    form->exec();
    // true means only that the tour opened; the result of exec is not used.
    return true;
}

} // namespace brontle
