#include "app/BrowserPage.h"

#include "app/PageScheme.h"
#include "common/BRUri.h"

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
    return IsOpenableAddress(url.toString(QUrl::FullyEncoded).toStdString());
}

bool IsItemPageUrl(const QUrl& url) {
    if (url.host() != QLatin1String(kPageFilesHost) || PageFileOfAddress(url).isEmpty())
        return false;
    static const QRegularExpression name(QStringLiteral("^/[0-9]{1,2}\\.html$"));
    return name.match(url.path(QUrl::FullyDecoded)).hasMatch();
}

bool MayShowInPane(const QUrl& url) {
    return IsWebAddress(url) || IsProgramPageUrl(url) || url == QUrl(QStringLiteral("about:blank"));
}

TNavigationAction DecideNavigation(const TNavigationRequest& r) {
    if (!r.mainFrame)
        return TNavigationAction::Accept;
    // The pane shows no mail; the desktop's mail program gets the address.
    if (r.url.scheme() == QLatin1String("mailto"))
        return TNavigationAction::OpenOutside;
    if (r.fromItemPage) {
        // Nothing but web addresses and the program's own pages from a page the program made:
        // no local files, no data: documents.
        if (!MayShowInPane(r.url))
            return TNavigationAction::Refuse;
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
    request.fromItemPage = IsProgramPageUrl(this->url());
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
