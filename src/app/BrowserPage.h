#pragma once
// The reading pane's web page: decides where each navigation goes. Links clicked in pages may
// leave the program for the desktop's web browser, pages that ask for a new window get the
// desktop's browser instead, and an item page rendered by the program never leaves for another
// address by itself (a "refresh" or a redirect written into feed content is refused).
//
// Whatever leaves goes through the one check of dialogs/OpenOutside.h (web and mail addresses
// only). Everything else a page asks for, in its own frame or in any frame inside it, is either
// shown by the engine itself or refused: the engine would otherwise hand addresses it cannot show
// ("smb:", "ssh:", an application's own scheme) to the desktop by itself.
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineNewWindowRequest;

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
// programs (IsOpenable of dialogs/OpenOutside.h).
bool MayOpenOutside(const QUrl& url);

// True for the addresses of the program's own page files ("<n>.html" in the page folder), the
// only pages that may send page commands.
bool IsItemPageUrl(const QUrl& url);

// What the pane itself shows: web pages, the program's own pages and the blank page.
bool MayShowInPane(const QUrl& url);

// What a frame inside a shown page may hold: besides what the pane shows, the documents the
// engine makes by itself (about:srcdoc, data: and blob: documents).
bool MayShowInFrame(const QUrl& url);

class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TBrowserPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    std::function<bool()> newBrowserWindow; // the setting, read at each navigation
    std::function<bool()> userNavigation;
    std::function<bool()> blockPopups; // the BlockPopup setting, read at each navigation

signals:
    // The desktop's browser is to open this address.
    void openOutside(const QUrl& url);
    // A navigation or a new window of a page went nowhere.
    void refused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    void applyPopupSetting();
};

} // namespace brontle
