#pragma once
// The reader's main window: a thin frame over the panes. It builds the commands, menus and bars,
// places the three panes, remembers the layout, runs the deferred start-up and the shutdown, and
// carries out the commands handed over by other instances. The panes do their own work.
#include "app/BRCommandLine.h"
#include "app/WindowJobs.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

class QLabel;
class QProgressBar;
class QSplitter;
class QWebEnginePage;

namespace brontle {

class TConnectionPanel;
class TFeedTreePane;
class THelpWindow;
class TItemListPane;
class TMainWindowServices;
class TReaderBars;
class TReaderCommands;
class TReadingPane;
class TSingleInstance;
class TTrayIcon;
class TWindowLayout;

class TMainReaderForm : public QMainWindow {
    Q_OBJECT
public:
    // `instance` (optional) delivers hand-offs from other instances; the window owns `services`.
    explicit TMainReaderForm(std::unique_ptr<TMainWindowServices> services,
                             TSingleInstance* instance = nullptr, QWidget* parent = nullptr);
    ~TMainReaderForm() override;

    // --- Parts of the window ---------------------------------------------------------------
    TReaderCommands& commands() const { return *commands_; }
    TReaderBars& bars() const { return *bars_; }
    TFeedTreePane* feedTree() const { return tree_; }
    QWidget* itemList() const { return itemList_; }
    // The item list pane, unless the services made a list of their own.
    TItemListPane* itemListPane() const;
    QProgressBar* progressBar() const { return progress_; }
    TReadingPane* readingPane() const { return browser_; }
    TWindowLayout& layout() const { return *layout_; }
    TTrayIcon* trayIcon() const { return tray_.get(); }
    TConnectionPanel* connectionPanel() const { return connectionPanel_; }
    TWindowJobs& jobs() { return jobs_; }
    TMainWindowServices& services() const { return *services_; }

    // --- Operations other parts call -------------------------------------------------------
    void applyToolbarCaptions();
    void applyVisualStyleColours();
    void fitColumns(int firstColumn);
    // Saves the layout and stops every job; runs once.
    void saveAndStop();
    void setItemCountText(const QString& text);
    void setBrowserStatusText(const QString& text);
    // Carries out a command of this or another instance (bring to front, subscribe, ...).
    void receiveHandOff(const brontle::THandOff& handOff);
    // Hides the window to the notification area; false where the desktop has none (the window
    // then stays as it is).
    bool hideToTray();
    // Brings the window back from the notification area (Restore, a click on the icon, a
    // hand-off) and catches up on the counts held back meanwhile.
    void restoreFromTray();
    // Ends the program (Exit): the window closes even where closing would hide it.
    void exitProgram();
    // Ends the program and starts it again once this instance has let go of its lock.
    void restartProgram();
    // Searches the web query box's text, followed by `extraTerms`, with the user's search engine
    // of that number (0 the first; a number outside the list does nothing) and shows the results
    // in the reading pane.
    void searchWeb(int engine, const std::string& extraTerms = {});

    // The first instance's own command, carried out at the end of the deferred start-up.
    void setStartupCommand(const THandOff& handOff) { startupCommand_ = handOff; }
    // Runs the deferred start-up now instead of on the timer's tick (tests, benchmarks).
    void runDeferredStartup();
    bool isCreating() const { return creating_; }
    bool isShuttingDown() const { return shutDown_; }
    bool startupDone() const { return startupDone_; }
    bool restartAfterExit() const { return restartAfterExit_; }

    // The files the frame keeps in the data folder.
    static QString layoutFile();
    static QString toolbarFile();
    static QString keyboardFile();
    static QString selectionFile();

signals:
    void deferredStartupFinished();
    // The window closed for good (not hidden to the notification area): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildPanes();
    void connectCommands();
    void onApplicationActivated();
    // Follows the reading pane's current page for clicks on the start page's command links.
    void watchStartPageLinks();
    // What the item list tells the rest of the window.
    void connectItemList();
    void optimiseDatabase();
    // The tree's selection and the list's current item, kept for the next start.
    void saveSelection();
    void restoreSelection();
    THelpWindow* openHelp();
    void showHelp();
    void searchHelp(const QString& text);
    // The window is being maximised: its normal size and position are kept for the next start.
    void rememberNormalPlacement();

    std::unique_ptr<TMainWindowServices> services_;
    TSingleInstance* instance_ = nullptr;
    TReaderCommands* commands_ = nullptr;
    std::unique_ptr<TReaderBars> bars_;
    std::unique_ptr<TWindowLayout> layout_;
    std::unique_ptr<TTrayIcon> tray_;
    TWindowJobs jobs_;

    QSplitter* dockSite_ = nullptr;
    QSplitter* itemBrowserArea_ = nullptr;
    QWidget* feedsPanel_ = nullptr;
    QWidget* itemsPanel_ = nullptr;
    QWidget* browserPanel_ = nullptr;
    QMainWindow* browserDock_ = nullptr;
    QWidget* gridDock_ = nullptr;
    TFeedTreePane* tree_ = nullptr;
    QWidget* itemList_ = nullptr;
    TReadingPane* browser_ = nullptr;
    QLabel* itemCountPanel_ = nullptr;
    QLabel* browserStatusPanel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    TConnectionPanel* connectionPanel_ = nullptr;

    QPointer<QWebEnginePage> watchedPage_;
    QTimer startupTimer_;
    THandOff startupCommand_;
    bool creating_ = true;
    bool startupDone_ = false;
    bool shutDown_ = false;
    bool restartAfterExit_ = false;
    bool exiting_ = false; // Exit, a restart or the end of the session: closing really closes
};

} // namespace brontle
