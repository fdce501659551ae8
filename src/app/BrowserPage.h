#pragma once
// The reading pane's web page: decides where each navigation goes. Links clicked in pages may
// leave the program for the desktop's web browser, pages that ask for a new window get the
// desktop's browser instead, and an item page rendered by the program never leaves for another
// address by itself (a "refresh" or a redirect written into feed content is refused).
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace brontle {

enum class TNavigationAction { Accept, OpenOutside, Refuse };

struct TNavigationRequest {
    QUrl url;
    QWebEnginePage::NavigationType type = QWebEnginePage::NavigationTypeTyped;
    bool mainFrame = true;
    bool fromItemPage = false;     // the pane shows a page of the program's own
    bool newBrowserWindow = false; // the NewBrowserWindow setting
    bool userNavigation = false;   // the user asked for an address (Home, Go) and it still loads
};

TNavigationAction DecideNavigation(const TNavigationRequest& request);

// Addresses the desktop may be asked to open: web and mail addresses, never local files or
// programs.
bool MayOpenOutside(const QUrl& url);

// True for the addresses of the program's own page files ("<n>.html" in the page folder), the
// only pages that may send page commands.
bool IsItemPageUrl(const QUrl& url);

// What the pane itself shows: web pages, the program's own pages and the blank page.
bool MayShowInPane(const QUrl& url);

class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TBrowserPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    std::function<bool()> newBrowserWindow; // the setting, read at each navigation
    std::function<bool()> userNavigation;

signals:
    // The desktop's browser is to open this address.
    void openOutside(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

} // namespace brontle
