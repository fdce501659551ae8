#pragma once
// "Introduction": the eight-page tour of the program, a picture and a formatted text on each page.
// The pages come from Database/Tutorial.dat of the application folder, a ZIP archive unpacked
// into the temporary folder the first time the tour opens: per page a PNG picture and an HTML text
// "page<n>.html", n counting from 1.
#include "dialogs/DialogSupport.h"

#include <array>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace brontle {

inline constexpr int kTutorialPageCount = 8;
inline constexpr std::array<std::string_view, kTutorialPageCount> kTutorialPictures = {
    "Brontle Reader.png", "Brontle Feeds.png",    "Brontle Items.png",   "XML icons.png",
    "New feed.png",       "Subscribe button.png", "Brontle Browser.png", "Weblog.png"};
inline constexpr std::string_view kTutorialArchive = "Database/Tutorial.dat";

// The text of page `page` (0 to 7): "page1.html" for page 0.
std::string TutorialTextName(int page);

// Unpacks the application folder's tour archive into `folder` unless the first page's picture is
// already there. Throws EIOError (EArchiveError) when the archive is missing or unreadable.
void PrepareTutorialFiles(const std::string& folder);

class TIntroductionForm : public TBRDialog {
    Q_OBJECT
public:
    // Unpacks the tour when needed and shows page 0. Throws EIOError when the archive or a file of
    // the first page is missing: the tour then does not open.
    explicit TIntroductionForm(QWidget* parent = nullptr, const std::string& folder = {});
    std::string helpTopic() const override { return "getting started"; }

    int page() const { return page_; }
    // The buttons: "&Next >" (on the last page "&Finished", which closes) and "< &Previous".
    // A page whose files cannot be read is reported and the tour stays on the page it showed.
    void next();
    void previous();

private:
    // Shows a page; throws EIOError, leaving the shown page as it was, when a file is missing.
    void showPage(int page);

    std::string folder_;
    int page_ = 0;
    QLabel* imTutorial_ = nullptr;
    QTextBrowser* jreTutorial_ = nullptr;
    QPushButton* btnPrevious_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* btnClose_ = nullptr;
};

// Shows the tour modally. A tour that cannot open is reported to the user (through `report`, else
// a message box) and false is returned.
bool ShowIntroduction(QWidget* parent, const DialogErrorReporter& report = {});

} // namespace brontle
