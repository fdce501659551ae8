#pragma once
// The reading pane's displays: the ids the item list hands over, the display job that renders
// them (40 milliseconds after the last change, and never the same ids twice in a row), the
// overview job that shows the first items of a list, the page files they write and the security
// key of the page shown.
//
// Rendering runs in the jobs' threads; the page is shown by the pane on the main thread, which
// the display reaches through the queued pageReady signal. The pages themselves (key, reads,
// style, page files) are the page builder's.
#include "render/BRPageBuilder.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace brontle {

class TJobControl;
class TWindowJobs;

class TItemDisplay : public QObject {
    Q_OBJECT
public:
    explicit TItemDisplay(QObject* parent = nullptr);
    ~TItemDisplay() override;

    // The window's jobs and events; without them nothing is displayed.
    void setJobs(TWindowJobs* jobs) { jobs_ = jobs; }

    // --- The list's side ---------------------------------------------------------------------
    // The ids to show; wakes the display job.
    void setDisplayedIds(std::vector<int> ids);
    std::vector<int> displayedIds() const;
    // Clears the ids without waking anyone (a new list with its overview to come). The items
    // shown last count as no longer shown.
    void clearDisplayedIds();
    // The pane shows something else (an overview, a web page, a blank page): the next selection
    // is displayed even when it names the items shown last.
    void forgetShownItems();

    // --- Jobs ----------------------------------------------------------------------------------
    // Starts the display job, which runs until the window's jobs are terminated.
    void startDisplayJob();
    // Shows these ids in the overview job (after stopping a running one).
    void startOverview(std::vector<int> ids);
    // Stops the overview job and waits for it.
    void stopOverview();
    // Forgets the last display, so the same ids are shown again (a new style).
    void redisplay();

    // --- Displays ------------------------------------------------------------------------------
    // Renders the items (ids joined by ", ") into the next page file and asks the pane to show
    // it. Returns the page file, or empty when nothing was rendered (no ids, or stopped).
    std::string displayItems(const std::string& idsText, const TJobControl* control = nullptr);
    // The key of the page shown last, as the page command channel compares it.
    int securityKey() const { return pages_.SecurityKey(); }
    bool busy() const { return busy_; }
    std::string lastDisplayedText() const;
    TBRPageBuilder& pages() { return pages_; }

signals:
    // A page file is ready to be shown (emitted in the job's thread). Empty when the template
    // made an empty page: no file was written, and the pane shows nothing.
    void pageReady(const QString& pageFile);

private:
    void displayLoop(TJobControl& control);
    void stopOverviewLocked();
    std::string idsText() const;

    TWindowJobs* jobs_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<int> ids_;
    std::string lastText_;
    std::atomic<bool> busy_{false};
    TBRPageBuilder pages_;     // one display at a time: the display and overview jobs never overlap
    std::mutex overviewMutex_; // the main thread and the display job both stop the overview
};

} // namespace brontle
