#include "app/BrowserPage.h"

#include "app/PageScheme.h"
#include "dialogs/OpenOutside.h"

#include <QRegularExpression>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

namespace brontle {

namespace {

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Navigations the program or the user starts (the program's own navigations arrive as typed
// ones), as against those a page starts by itself.
bool IsProgramOrHistoryNavigation(QWebEnginePage::NavigationType type) {
    return type == QWebEnginePage::NavigationTypeTyped ||
           type == QWebEnginePage::NavigationTypeBackForward ||
           type == QWebEnginePage::NavigationTypeReload;
}

} // namespace

bool MayOpenOutside(const QUrl& url) {
    return IsOpenable(url);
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

bool MayShowInFrame(const QUrl& url) {
    const QString scheme = url.scheme();
    return MayShowInPane(url) || url == QUrl(QStringLiteral("about:srcdoc")) ||
           scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

TNavigationAction DecideNavigation(const TNavigationRequest& r) {
    // The pane shows no mail; the desktop's mail program gets the address when a link asks for
    // it, never while a page loads or moves on by itself.
    if (r.url.scheme() == QLatin1String("mailto"))
        return r.type == QWebEnginePage::NavigationTypeLinkClicked && MayOpenOutside(r.url)
                   ? TNavigationAction::OpenOutside
                   : TNavigationAction::Refuse;
    // Frames are the page's business as long as the engine shows them itself; any other address
    // is one the engine would pass to the desktop.
    if (!r.mainFrame)
        return MayShowInFrame(r.url) ? TNavigationAction::Accept : TNavigationAction::Refuse;
    // Nothing but web addresses and the program's own pages, whoever asks: no local files, no
    // data: documents, no address of another program.
    if (!MayShowInPane(r.url))
        return TNavigationAction::Refuse;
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
    } else if (IsProgramPageUrl(r.url) && !IsProgramOrHistoryNavigation(r.type)) {
        // Only the program opens its own pages: a web page cannot lead the pane back into an
        // earlier display's page file.
        return TNavigationAction::Refuse;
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
    : QWebEnginePage(profile, parent) {
    // An address the engine cannot show itself ("mailto:", "ssh:", an application's scheme) it
    // hands to the desktop by itself, and asks acceptNavigationRequest only then, never before.
    // Kept to what a person clicks, every such address comes here first (mail goes on to
    // OpenOutside, the rest is refused); what a page or a frame does by itself gets none.
    settings()->setUnknownUrlSchemePolicy(
        QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    applyPopupSetting();
    connect(this, &QWebEnginePage::newWindowRequested, this, &TBrowserPage::onNewWindowRequested);
}

void TBrowserPage::applyPopupSetting() {
    // Unset, the setting blocks, as its default does.
    const bool block = !blockPopups || blockPopups();
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !block);
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A changed option counts from the next page on.
    if (isMainFrame)
        applyPopupSetting();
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
        emit refused(url);
        return false;
    }
    return false;
}

void TBrowserPage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // The pane opens no window of its own: a page's new window goes to the desktop's browser
    // when it is a web or mail address. The request is left unanswered and createWindow gives
    // no page, so the engine drops the new window with whatever it was about to load.
    const QUrl url = request.requestedUrl();
    if (MayOpenOutside(url))
        emit openOutside(url);
    else
        emit refused(url);
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType) {
    return nullptr;
}

} // namespace brontle
