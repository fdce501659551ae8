#include "app/ReadingPane.h"

#include <QLabel>
#include <QStackedLayout>
#include <QWebEngineView>

namespace brontle {

TReadingPane::TReadingPane(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlBrowser");
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    auto* blank = new QLabel(this);
    blank->setAutoFillBackground(true);
    blank->setBackgroundRole(QPalette::Base);
    stack_->addWidget(blank);
}

QWebEngineView* TReadingPane::browser() {
    if (!view_) {
        view_ = new QWebEngineView(this);
        view_->setObjectName("wbBrowser");
        stack_->addWidget(view_);
        stack_->setCurrentWidget(view_);
        connect(view_, &QWebEngineView::loadStarted, this, [this] { loaded_ = false; });
        connect(view_, &QWebEngineView::loadFinished, this, [this] {
            loaded_ = true;
            emit pageFinished();
        });
    }
    return view_;
}

void TReadingPane::navigate(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return;
    lastUrl_ = url;
    browser()->setUrl(url);
    emit navigated(url);
}

} // namespace brontle
