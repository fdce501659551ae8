#pragma once
// The main menu, the five tool bars and the feed tree's context menu, built from the commands.
// The bars keep their fixed positions (0 the main menu ... 5 the browser search bar): other parts
// of the window reach a bar by its position.
#include <QHash>
#include <QString>
#include <QStringList>

class QComboBox;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace brontle {

class TReaderCommands;

enum TBarPosition : int {
    kBarMainMenu = 0,
    kBarBrowserNavigation = 1,
    kBarBrowserAddress = 2,
    kBarMainToolbar = 3,
    kBarSearch = 4,
    kBarBrowserSearch = 5,
};

class TReaderBars {
public:
    // Builds everything: the main menu and bar 3 on `window`, bars 1, 2 and 5 on `browserDock`
    // (the browser panel's own bar area) and bar 4 ready to be placed above the item list.
    TReaderBars(QMainWindow* window, QMainWindow* browserDock, TReaderCommands& commands);

    QWidget* bar(int position) const;
    QMenuBar* mainMenu() const { return mainMenu_; }
    QToolBar* toolBar(int position) const;
    // A menu by its name: siFile, siNew, siEdit, siView, siBrowserPosition, siColumns, siNext,
    // blbStyles, siTools, siHelp, pmFeedContextMenu, pmSearchWeb, pmSubscribe.
    QMenu* menu(const QString& name) const { return menus_.value(name, nullptr); }

    QComboBox* addressBox() const { return addressBox_; }
    QComboBox* helpSearchBox() const { return helpSearch_; }
    QComboBox* lookForBox() const { return lookFor_; }
    QComboBox* webQueryBox() const { return webQuery_; }

    // 0 icons only, 1 icons and captions, 2 captions only.
    void applyCaptions(int showButtons);

    // The bars whose commands the user chooses (the Main Toolbar and the Browser Navigation
    // Bar) as lists of command ids, with "-" for a separator and "blbStyles" for the styles
    // button; unknown ids are skipped.
    static bool isCustomisable(int position);
    static QStringList defaultBarEntries(int position);
    QStringList barEntries(int position) const;
    void setBarEntries(int position, const QStringList& entries, TReaderCommands& commands);

private:
    QMenu* addMenu(QWidget* parent, const QString& name, const QString& title);
    void buildMenus(TReaderCommands& c);
    void buildBars(TReaderCommands& c);
    int showButtons_ = 1;

    QMainWindow* window_;
    QMainWindow* browserDock_;
    QMenuBar* mainMenu_ = nullptr;
    QToolBar* bars_[6] = {};
    QHash<QString, QMenu*> menus_;
    QComboBox* addressBox_ = nullptr;
    QComboBox* helpSearch_ = nullptr;
    QComboBox* lookFor_ = nullptr;
    QComboBox* webQuery_ = nullptr;
};

} // namespace brontle
