#include "app/NewItemAlerts.h"

#include "app/DesktopNotifier.h"

namespace brontle {

TNewItemAlerts::TNewItemAlerts(TDesktopNotifier& notifier, Hooks hooks, QObject* parent)
    : QObject(parent), notifier_(notifier), hooks_(std::move(hooks)) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &TNewItemAlerts::flush);
}

void TNewItemAlerts::feedQueued() {
    pending_.fetch_add(1);
}

void TNewItemAlerts::feedFinished(int feedId, int newItems,
                                  const std::vector<std::string>& keywordTitles) {
    if (!keywordTitles.empty()) {
        QStringList titles;
        for (const auto& title : keywordTitles)
            titles << QString::fromStdString(title);
        QMetaObject::invokeMethod(
            this, [this, titles] { notifier_.notifyKeywordAlert(titles); }, Qt::QueuedConnection);
    }
    // Counted on the reporting thread, in the order the threads report; a finish that overtakes
    // its own "queued" report at most ends a pass early.
    const bool passEnded = pending_.fetch_sub(1) - 1 <= 0;
    QMetaObject::invokeMethod(
        this, [this, feedId, newItems, passEnded] { arrived(feedId, newItems, passEnded); },
        Qt::QueuedConnection);
}

void TNewItemAlerts::arrived(int feedId, int newItems, bool passEnded) {
    if (newItems > 0 && hooks_.wanted && hooks_.wanted()) {
        newItems_ += newItems;
        if (feeds_.insert(feedId).second) {
            QString title = hooks_.feedTitle ? hooks_.feedTitle(feedId) : QString();
            titles_ << (title.isEmpty() ? QStringLiteral("Feed %1").arg(feedId) : title);
        }
    }
    if (passEnded) {
        flush();
    } else if (newItems_ > 0) {
        quiet_.start(quietWait_);
    }
}

void TNewItemAlerts::flush() {
    quiet_.stop();
    const int count = newItems_;
    const QStringList titles = titles_;
    newItems_ = 0;
    titles_.clear();
    feeds_.clear();
    // The window may have come back meanwhile: the user sees the new items there.
    if (count > 0 && hooks_.wanted && hooks_.wanted())
        notifier_.notifyNewItems(count, titles);
}

} // namespace brontle
