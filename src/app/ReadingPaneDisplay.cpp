/*
 * Runs the job that turns the list's chosen item ids into a rendered page and hands the page file
 * to the pane through pageReady. setDisplayedIds and redisplay store ids, or clear the last-shown
 * text under mutex_, and set displayRequest. displayLoop wakes on that event, compares the ids'
 * text with lastText_, and renders only when the two differ. A second job shows an overview of
 * given ids once; starting or stopping it is serialised by overviewMutex_, and each item display
 * stops it first. Without setJobs the request methods only store state and no job starts.
 */
#include "app/ReadingPaneDisplay.h"

#include "app/WindowJobs.h"
#include "store/BRItemQueries.h"

#include <thread>

namespace brontle {

namespace {
// A selection must stay unchanged for 40 ms before it is rendered.
constexpr auto kSettleTime = std::chrono::milliseconds(40);
// The loop wakes at least every 30 seconds even when nothing has been requested.
constexpr auto kIdleWait = std::chrono::seconds(30);
} // namespace

TItemDisplay::TItemDisplay(QObject* parent) : QObject(parent) {}

TItemDisplay::~TItemDisplay() = default;

void TItemDisplay::setDisplayedIds(std::vector<int> ids) {
    {
        std::lock_guard lock(mutex_);
        ids_ = std::move(ids);
    }
    // With no jobs attached the ids are only stored.
    if (jobs_)
        jobs_->displayRequest.Set();
}

std::vector<int> TItemDisplay::displayedIds() const {
    std::lock_guard lock(mutex_);
    return ids_;
}

void TItemDisplay::clearDisplayedIds() {
    std::lock_guard lock(mutex_);
    ids_.clear();
    lastText_.clear();
}

void TItemDisplay::forgetShownItems() {
    std::lock_guard lock(mutex_);
    lastText_.clear();
}

std::string TItemDisplay::idsText() const {
    std::lock_guard lock(mutex_);
    return FormatIdList(ids_);
}

std::string TItemDisplay::lastDisplayedText() const {
    std::lock_guard lock(mutex_);
    return lastText_;
}

void TItemDisplay::redisplay() {
    {
        std::lock_guard lock(mutex_);
        lastText_.clear();
    }
    if (jobs_)
        jobs_->displayRequest.Set();
}

void TItemDisplay::startDisplayJob() {
    if (!jobs_)
        return;
    TWindowJob& job = jobs_->displayItemInBrowser;
    if (job.running())
        return;
    job.setHandler([this](TJobControl& control) { displayLoop(control); });
    job.start();
}

void TItemDisplay::displayLoop(TJobControl& control) {
    Event& request = jobs_->displayRequest;
    // Debounce trace: ids A are chosen, and within 40 ms ids B. The check after the sleep sees a
    // different text and skips A, but lastText_ already holds A. The next pass sees that B differs
    // from A and shows B.
    while (!control.terminated()) {
        try {
            std::string text = idsText();
            bool differs;
            {
                std::lock_guard lock(mutex_);
                differs = text != lastText_;
                if (differs)
                    lastText_ = text;
            }
            if (differs) {
                // Selections that follow each other quickly show only the last one.
                std::this_thread::sleep_for(kSettleTime);
                if (idsText() == text) {
                    // The event is reset before rendering, so a request that arrives while the
                    // page is written wakes the next pass.
                    request.Reset();
                    busy_ = true;
                    // The overview is stopped first, so a late overview page cannot replace the
                    // items just chosen.
                    stopOverview();
                    displayItems(text, &control);
                    busy_ = false;
                }
            } else {
                request.Reset();
            }
        } catch (...) {
            busy_ = false;
            request.Reset();
        }
        control.waitFor(request, kIdleWait);
    }
}

void TItemDisplay::startOverview(std::vector<int> ids) {
    if (!jobs_)
        return;
    std::lock_guard lock(overviewMutex_);
    stopOverviewLocked();
    // Empty ids only stop a running overview.
    if (ids.empty())
        return;
    TWindowJob& job = jobs_->displayPageInBrowser;
    job.setHandler([this, ids = std::move(ids)](TJobControl& control) {
        if (control.terminated())
            return;
        // After the overview replaces the page, the same selection must be written again when it
        // is shown next.
        forgetShownItems();
        displayItems(FormatIdList(ids), &control);
    });
    job.start();
}

void TItemDisplay::stopOverview() {
    if (!jobs_)
        return;
    std::lock_guard lock(overviewMutex_);
    stopOverviewLocked();
}

void TItemDisplay::stopOverviewLocked() {
    TWindowJob& job = jobs_->displayPageInBrowser;
    if (!job.running()) {
        job.finished();
        return;
    }
    // Polls every 5 ms until the terminated job reports that it has finished.
    job.terminate();
    while (!job.finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string TItemDisplay::displayItems(const std::string& text, const TJobControl* control) {
    const std::vector<int> ids = ParseIdList(text);
    // Termination is checked before and after rendering, so a stopped job never emits pageReady.
    if (ids.empty() || (control && control->terminated()))
        return {};
    std::optional<TBRRenderedPage> page = pages_.DisplayItems(ids);
    if (!page || (control && control->terminated()))
        return {};
    // An empty page leaves no file behind: the pane shows nothing rather than a missing file.
    emit pageReady(page->written ? QString::fromStdString(page->pageFile) : QString());
    return page->written ? page->pageFile : std::string();
}

} // namespace brontle
