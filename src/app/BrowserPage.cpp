#include "app/BrowserPage.h"

#include "platform/BRPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace brontle {

namespace {

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// A page made only to learn where a new window would go: the first address it is sent to goes
// to the desktop's browser, and the page goes away.
class TNewWindowCatcher : public QWebEnginePage {
public:
    TNewWindowCatcher(QWebEngineProfile* profile, TBrowserPage* opener)
        : QWebEnginePage(profile, opener), opener_(opener) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!done_) {
            done_ = true;
            if (MayOpenOutside(url))
                emit opener_->openOutside(url);
            deleteLater();
        }
        return false;
    }

private:
    TBrowserPage* opener_;
    bool done_ = false;
};

} // namespace

bool MayOpenOutside(const QUrl& url) {
    return IsWebAddress(url) || url.scheme() == QLatin1String("ftp") ||
           url.scheme() == QLatin1String("mailto");
}

bool IsItemPageUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return false;
    const QFileInfo file(url.toLocalFile());
    static const QRegularExpression name(QStringLiteral("^[0-9]{1,2}\\.html$"));
    return name.match(file.fileName()).hasMatch() &&
           QDir(file.absolutePath()) == QDir(QString::fromStdString(GetTempFolder()));
}

TNavigationAction DecideNavigation(const TNavigationRequest& r) {
    if (!r.mainFrame)
        return TNavigationAction::Accept;
    if (r.fromItemPage) {
        // What the program and the user ask for goes; an item page never moves on its own.
        switch (r.type) {
        case QWebEnginePage::NavigationTypeTyped:
        case QWebEnginePage::NavigationTypeBackForward:
        case QWebEnginePage::NavigationTypeReload:
        case QWebEnginePage::NavigationTypeLinkClicked:
            break;
        default:
            return TNavigationAction::Refuse;
        }
    }
    // With NewBrowserWindow the pane keeps only what the user asked for (Home, Go, and the
    // redirects of those pages while they load); any other web address, a link, a permalink or
    // a page's own navigation, goes to the desktop's browser. Back, Forward and Reload stay.
    const bool history = r.type == QWebEnginePage::NavigationTypeBackForward ||
                         r.type == QWebEnginePage::NavigationTypeReload;
    if (r.newBrowserWindow && !r.userNavigation && !history && IsWebAddress(r.url))
        return TNavigationAction::OpenOutside;
    return TNavigationAction::Accept;
}

TBrowserPage::TBrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool TBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    TNavigationRequest request;
    request.url = url;
    request.type = type;
    request.mainFrame = isMainFrame;
    request.fromItemPage = IsItemPageUrl(this->url());
    request.newBrowserWindow = newBrowserWindow && newBrowserWindow();
    request.userNavigation = userNavigation && userNavigation();
    switch (DecideNavigation(request)) {
    case TNavigationAction::Accept:
        return true;
    case TNavigationAction::OpenOutside:
        emit openOutside(url);
        return false;
    case TNavigationAction::Refuse:
        return false;
    }
    return false;
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType) {
    return new TNewWindowCatcher(profile(), this);
}

} // namespace brontle
