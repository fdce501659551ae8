#pragma once
// The reading pane's browser panel ("pnlBrowser"). The embedded browser ("wbBrowser") is made on
// the first navigation, so that neither start-up nor the tests pay for a browser engine that has
// nothing to show yet.
#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QStackedLayout;

namespace brontle {

class TReadingPane : public QWidget {
    Q_OBJECT
public:
    explicit TReadingPane(QWidget* parent = nullptr);

    void navigate(const QUrl& url);
    QUrl lastRequestedUrl() const { return lastUrl_; }
    // The browser, made on demand.
    QWebEngineView* browser();
    bool hasBrowser() const { return view_ != nullptr; }
    // True once the last navigation has finished loading (successfully or not).
    bool pageLoaded() const { return loaded_; }

signals:
    void navigated(const QUrl& url);
    void pageFinished();

private:
    QStackedLayout* stack_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QUrl lastUrl_;
    bool loaded_ = false;
};

} // namespace brontle
