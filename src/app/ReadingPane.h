#pragma once
// The reading pane's browser panel ("pnlBrowser"): the embedded browser ("wbBrowser") showing
// rendered item pages and ordinary web pages, its bar commands (Back, Forward, Stop, Refresh,
// Home, Go, printing), the address box, the styles, the Subscribe button fed by feed discovery
// on every web page, and the page command channel through which item pages mark and delete
// items.
//
// The browser is made on the first navigation, so that neither start-up nor the tests pay for a
// browser engine that has nothing to show yet, and made anew when its page process dies.
#include "app/ReadingPaneDisplay.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QMenu;
class QPrinter;
class QWebEngineView;
class QStackedLayout;

namespace brontle {

class TBrowserPage;
class TMainReaderForm;

class TReadingPane : public QWidget {
    Q_OBJECT
public:
    explicit TReadingPane(QWidget* parent = nullptr);
    ~TReadingPane() override;

    // Connects the pane to the window's bars, commands, status bar and jobs.
    void attachWindow(TMainReaderForm* window);
    TItemDisplay& display() { return display_; }

    // --- Navigation ------------------------------------------------------------------------------
    // An address the program shows (a home page, a permalink). Only web addresses and the
    // program's own pages show in the pane; a mail address goes to the desktop, anything else is
    // ignored.
    void navigate(const QUrl& url);
    // Home and Go: the user asked for the address, so links of the page stay in the pane until
    // it has loaded.
    void goHome();
    void goToAddress(const QString& text);
    // A web search's results page: asked for by the user like Go, without entering the address
    // history.
    void showWebSearch(const QUrl& resultsAddress);
    // An empty page (an empty list).
    void showBlank();
    // Shows a rendered page file (through its address of the program's page scheme); a browser
    // whose page process died is made anew first.
    void showPageFile(const QString& pageFile);
    QUrl lastRequestedUrl() const { return lastUrl_; }
    QString lastPageFile() const { return lastPageFile_; }
    // True once the browser has loaded the page file of the last display.
    bool lastPageShown() const;
    bool userNavigation() const { return userNavigation_; }

    // --- The browser
    // -------------------------------------------------------------------------------
    QWebEngineView* browser();
    bool hasBrowser() const { return view_ != nullptr; }
    // True once the last navigation has finished loading (successfully or not).
    bool pageLoaded() const { return loaded_; }
    // Throws the browser away and makes a new one with the same connections.
    void recreateBrowser();
    int browserGeneration() const { return generation_; }

    // --- Page commands and discovery
    // --------------------------------------------------------------- A new title of the shown
    // page: carries out the page command it may hold.
    void handleTitle(const QString& title);
    // Feed discovery over a web page's markup and text: fills the Subscribe button.
    void applyDiscovery(const QString& pageAddress, const QString& markup, const QString& text);
    void resetSubscribe();
    void subscribeClicked(const QString& hint);

    // Items marked read or unread outside the shown page (a selection, Ctrl+Q, Ctrl+U): the
    // page's own Mark read / Mark unread buttons follow, now and once the page has loaded.
    void showItemsRead(const std::vector<int>& itemIds, bool read);

    // --- Styles
    // ------------------------------------------------------------------------------------
    void fillStylesMenu(QMenu* styles);
    void selectStyle(const QString& caption);

    // The page setup that Page Setup edits and every print and preview uses.
    QPrinter& printer();

    // Where addresses leave the program (the desktop's browser); tests replace it.
    void setOutsideOpener(std::function<void(const QUrl&)> opener) {
        openOutside_ = std::move(opener);
    }

signals:
    void navigated(const QUrl& url);
    void pageFinished();
    // A page command was carried out (tests wait on it).
    void pageCommandHandled();

private:
    void createBrowser();
    void onLoadFinished(bool ok);
    void connectCommands();
    void pageSetup();
    void printPreview();
    void print();
    void openOutside(const QUrl& url);
    void applyReadMarks();

    TMainReaderForm* window_ = nullptr;
    TItemDisplay display_;
    QStackedLayout* stack_ = nullptr;
    QWebEngineView* view_ = nullptr;
    TBrowserPage* page_ = nullptr;
    QMenu* stylesMenu_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::function<void(const QUrl&)> openOutside_;
    QUrl lastUrl_;
    QString lastPageFile_;
    // Marks made since the shown page file was written, which the file does not hold yet.
    std::map<int, bool> readMarks_;
    bool loaded_ = false;
    bool userNavigation_ = false;
    bool processDied_ = false;
    int generation_ = 0;
};

} // namespace brontle
