/*
 * Builds the reader window's menu bar, its context and tray menus and five tool bars from the
 * shared command set, and lets the two customisable bars be rebuilt from lists of command ids.
 * Menus are built before bars because the bars take their drop-down menus from the name-keyed menu
 * table. A bar's entries are ids, with "-" for a separator. setBarEntries turns such a list into
 * actions and buttons, and barEntries reads the same list back, relying on the bar's own buttons
 * having object names that end in "Button". The caption style is remembered and applied again each
 * time a bar is rebuilt.
 */
#include "app/ReaderBars.h"

#include "app/ReaderCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace brontle {

namespace {

// Every bar uses 16-pixel icons and cannot be torn off into a floating window; the areas it may
// move to are set by the caller.
QToolBar* MakeBar(const QString& objectName, const QString& title, QWidget* parent) {
    auto* bar = new QToolBar(title, parent);
    bar->setObjectName(objectName);
    bar->setIconSize(QSize(16, 16));
    bar->setFloatable(false);
    return bar;
}

// The box is editable, but NoInsert keeps typed text out of its list; the placeholder is set on
// the box's line edit only when one is given.
QComboBox* MakeBox(const QString& objectName, const QString& placeholder, int width,
                   QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(width);
    if (!placeholder.isEmpty())
        box->lineEdit()->setPlaceholderText(placeholder);
    return box;
}

// A bar button that runs its own command on a click and opens a menu from its arrow.
QToolButton* SplitButton(QToolBar* bar, QAction* action, QMenu* menu) {
    auto* button = new QToolButton(bar);
    button->setDefaultAction(action);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The name is the command's own plus "Button"; barEntries and applyCaptions recognise split
    // buttons by that suffix.
    button->setObjectName(action->objectName() + "Button");
    bar->addWidget(button);
    return button;
}

} // namespace

// Menus come first: buildBars and setBarEntries look up "pmSearchWeb", "blbStyles" and the split
// menus in menus_, which buildMenus fills.
TReaderBars::TReaderBars(QMainWindow* window, QMainWindow* browserDock, TReaderCommands& commands)
    : window_(window), browserDock_(browserDock) {
    buildMenus(commands);
    buildBars(commands);
}

// Registers the menu under its name, which also becomes the object name of the menu and of its
// menu action. A second menu with the same name replaces the first in the table. The parent only
// owns the menu and does not place it.
QMenu* TReaderBars::addMenu(QWidget* parent, const QString& name, const QString& title) {
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    menus_.insert(name, menu);
    return menu;
}

void TReaderBars::buildMenus(TReaderCommands& c) {
    mainMenu_ = new QMenuBar(window_);
    mainMenu_->setObjectName("Main Menu");
    window_->setMenuBar(mainMenu_);

    // The New menu belongs to the window rather than the menu bar. It is reused as a submenu of
    // File and of the feed tree's context menu, so both show the same actions.
    QMenu* newMenu = addMenu(window_, "siNew", "&New");
    newMenu->addActions({c["blbFeed"], c["blbUrlFeed"], c["blbWeblogItem"]});
    newMenu->addSeparator();
    newMenu->addAction(c["blbFolder"]);
    newMenu->addSeparator();
    newMenu->addAction(c["blbSearchFolder"]);

    QMenu* file = addMenu(mainMenu_, "siFile", "&File");
    file->addMenu(newMenu);
    file->addSeparator();
    file->addActions({c["blbImportSubscriptions"], c["blbExportSubscriptions"]});
    file->addSeparator();
    file->addActions({c["blbPageSetup"], c["blbPrintPreview"], c["blbPrint"]});
    file->addSeparator();
    file->addActions({c["blbOptimiseDatabase"], c["blbWorkOffline"]});
    file->addSeparator();
    file->addAction(c["blbExit"]);

    QMenu* edit = addMenu(mainMenu_, "siEdit", "&Edit");
    edit->addActions({c["blbUndo"], c["blbRedo"]});
    edit->addSeparator();
    edit->addActions({c["blbCut"], c["blbCopy"], c["blbPaste"]});
    edit->addSeparator();
    edit->addAction(c["blbSelectAll"]);
    edit->addSeparator();
    edit->addActions(
        {c["blbFeedItemContextMarkAsRead"], c["blbFeedItemContextMarkAsUnread"], c["blbFlagItem"]});
    edit->addSeparator();
    edit->addActions({c["blbFeedContextMarkAllAsRead"], c["blbFeedContextMarkAllAsUnread"]});

    QMenu* view = addMenu(mainMenu_, "siView", "&View");
    QMenu* position = addMenu(view, "siBrowserPosition", "&Browser Position");
    position->addAction(c["blbMaximiseBrowser"]);
    position->addSeparator();
    position->addActions({c["blbBrowserOnRight"], c["blbBrowserOnBottom"]});
    view->addMenu(position);
    view->addMenu(addMenu(view, "siColumns", "&Columns"));
    view->addSeparator();
    view->addActions({c["blbStandardToolbar"], c["blbSearchWebToolbar"]});
    view->addSeparator();
    QMenu* appearance = addMenu(view, "siAppearance", "&Appearance");
    // The action group is exclusive by default, so at most one of the three checkable appearance
    // choices stays checked at a time.
    auto* appearanceGroup = new QActionGroup(appearance);
    for (const char* name : {"blbAppearanceFollow", "blbAppearanceLight", "blbAppearanceDark"})
        appearance->addAction(appearanceGroup->addAction(c[name]));
    view->addMenu(appearance);
    view->addSeparator();
    view->addActions({c["blbAutoPreview"], c["blbShowInGroups"]});
    view->addSeparator();
    QMenu* next = addMenu(view, "siNext", "&Next");
    next->addActions({c["blbNextItem"], c["blbNextUnreadItem"]});
    view->addMenu(next);
    // The Styles menu starts disabled, both the menu and its action; a styles button on the
    // navigation bar copies that action's enabled state.
    QMenu* styles = addMenu(view, "blbStyles", "&Styles");
    styles->setEnabled(false);
    styles->menuAction()->setEnabled(false);
    view->addMenu(styles);

    QMenu* tools = addMenu(mainMenu_, "siTools", "&Tools");
    tools->addActions({c["blbRefresh"], c["blbRefreshAll"], c["blbFeedHealth"]});
    tools->addSeparator();
    tools->addAction(c["blbSearch"]);
    tools->addSeparator();
    tools->addActions({c["blbWeblogThis"], c["blbEmailThis"], c["blbWeblogAccounts"]});
    tools->addSeparator();
    tools->addAction(c["blbRules"]);
    tools->addSeparator();
    tools->addActions({c["blbCustomise"], c["blbOptions"]});

    QMenu* help = addMenu(mainMenu_, "siHelp", "&Help");
    help->addActions({c["blbBrontleReaderHelp"], c["blbBrontleReaderOnline"]});
    help->addSeparator();
    help->addActions({c["blbIntroduction"], c["blbAbout"]});

    for (QMenu* m : {file, edit, view, tools, help})
        mainMenu_->addMenu(m);

    // The menu bar places its corner by the corner's size hint, which a bare box keeps small:
    // a holder with a layout reports the box's real width.
    auto* helpHolder = new QWidget(mainMenu_);
    auto* helpLayout = new QHBoxLayout(helpHolder);
    helpLayout->setContentsMargins(0, 0, 2, 0);
    helpSearch_ = MakeBox("bicSearchHelp", "Type a question for help", 190, helpHolder);
    helpSearch_->setFixedWidth(190);
    helpLayout->addWidget(helpSearch_);
    mainMenu_->setCornerWidget(helpHolder, Qt::TopRightCorner);

    // Context and tray menus get no title and are never added to the menu bar; other code reaches
    // them through menus_ by name.
    QMenu* tree = addMenu(window_, "pmFeedContextMenu", QString());
    tree->addMenu(newMenu);
    tree->addSeparator();
    tree->addAction(c["blbFeedContextMenuSynchronise"]);
    tree->addSeparator();
    tree->addActions({c["blbFeedContextMarkAllAsRead"], c["blbFeedContextMarkAllAsUnread"]});
    tree->addSeparator();
    tree->addAction(c["blbFeedContextMenuDelete"]);
    tree->addSeparator();
    tree->addAction(c["blbFeedContextMenuEmptyDeletedItemsFolder"]);
    tree->addSeparator();
    tree->addActions({c["blbOpenFeedHome"], c["blbOpenHomePageInNewWindow"]});
    tree->addSeparator();
    tree->addActions({c["blbRefresh"], c["blbApplyRulesNow"], c["blbRename"]});
    tree->addSeparator();
    tree->addAction(c["blbProperties"]);

    // One entry per search engine of the settings, filled by the window (app/WebSearch.h).
    addMenu(window_, "pmSearchWeb", QString());

    addMenu(window_, "pmSubscribe", QString());

    QMenu* tray = addMenu(window_, "pmSysTray", QString());
    tray->addAction(c["blbRestore"]);
    tray->addSeparator();
    tray->addActions({c["blbRefreshAll"], c["blbWorkOffline"], c["blbMarkEverythingRead"]});
    tray->addSeparator();
    tray->addAction(c["blbExit"]);
}

void TReaderBars::buildBars(TReaderCommands& c) {
    // 1: Back, Forward, Stop, Refresh | Home | Styles, Subscribe
    QToolBar* navigation =
        MakeBar("Browser Navigation Bar", "Browser Navigation Bar", browserDock_);
    // The bar must already be in bars_ here, because setBarEntries looks it up by position and
    // returns without adding anything when it finds none.
    bars_[kBarBrowserNavigation] = navigation;
    setBarEntries(kBarBrowserNavigation, defaultBarEntries(kBarBrowserNavigation), c);

    // 2: "Address:", the address box, Go
    QToolBar* address = MakeBar("Browser Address Bar", "Browser Address Bar", browserDock_);
    address->addWidget(new QLabel(" Address: ", address));
    addressBox_ = MakeBox("bicAddressCombo", QString(), 150, address);
    addressBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    address->addWidget(addressBox_);
    address->addAction(c["blbGo"]);

    // 3: New | Refresh, Refresh All | Show in Groups, Auto-Preview | Search | Weblog This, Email
    QToolBar* main = MakeBar("Main Toolbar", "Main Toolbar", window_);
    bars_[kBarMainToolbar] = main;
    setBarEntries(kBarMainToolbar, defaultBarEntries(kBarMainToolbar), c);

    // 4: "Look for:", Search, Close (fixed above the item list)
    QToolBar* search = MakeBar("Search", "Search", nullptr);
    search->setMovable(false);
    search->addWidget(new QLabel(" Look for: ", search));
    lookFor_ = MakeBox("blcSearchIndexServer", QString(), 184, search);
    lookFor_->setToolTip("Enter the search terms");
    lookFor_->setMaximumWidth(184);
    search->addWidget(lookFor_);
    search->addAction(c["blbSearchIndexServer"]);
    auto* spacer = new QWidget(search);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    search->addWidget(spacer);
    search->addAction(c["blbCloseSearch"]);

    // 5: the web query box, Search Web
    QToolBar* webSearch = MakeBar("Browser Search Bar", "Browser Search Bar", browserDock_);
    webQuery_ = MakeBox("bicSearchWebQuery", "Search Web Query", 150, webSearch);
    webQuery_->setToolTip("Enter the web search query");
    webSearch->addWidget(webQuery_);
    // The Search Web button's arrow opens pmSearchWeb, which buildMenus created empty.
    SplitButton(webSearch, c["blbSearchWeb"], menus_.value("pmSearchWeb"));

    window_->addToolBar(Qt::TopToolBarArea, main);
    main->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    browserDock_->addToolBar(Qt::TopToolBarArea, address);
    // The break puts the address bar on a row of its own; navigation and web search share the row
    // below it.
    browserDock_->addToolBarBreak(Qt::TopToolBarArea);
    browserDock_->addToolBar(Qt::TopToolBarArea, navigation);
    browserDock_->addToolBar(Qt::TopToolBarArea, webSearch);
    for (QToolBar* b : {address, navigation, webSearch})
        b->setAllowedAreas(Qt::TopToolBarArea);

    bars_[kBarBrowserNavigation] = navigation;
    bars_[kBarBrowserAddress] = address;
    bars_[kBarMainToolbar] = main;
    bars_[kBarSearch] = search;
    bars_[kBarBrowserSearch] = webSearch;
}

// Only kBarMainMenu maps to the menu bar; every other position goes through toolBar and may give
// null.
QWidget* TReaderBars::bar(int position) const {
    if (position == kBarMainMenu)
        return mainMenu_;
    return toolBar(position);
}

QToolBar* TReaderBars::toolBar(int position) const {
    // Positions 1 to 5 index bars_; any other value, including 0 and negatives, gives null.
    return position > 0 && position < 6 ? bars_[position] : nullptr;
}

// Only these two bars can be changed by setBarEntries or read back by barEntries.
bool TReaderBars::isCustomisable(int position) {
    return position == kBarMainToolbar || position == kBarBrowserNavigation;
}

// These are the entries a customisable bar starts with; any other position gets an empty list.
QStringList TReaderBars::defaultBarEntries(int position) {
    if (position == kBarMainToolbar)
        return {"blbNew",
                "-",
                "blbRefresh",
                "blbRefreshAll",
                "-",
                "blbShowInGroups",
                "blbAutoPreview",
                "-",
                "blbSearch",
                "-",
                "blbWeblogThis",
                "blbEmailThis"};
    if (position == kBarBrowserNavigation)
        return {"blbBack", "blbForward", "blbStop",   "blbBrowserRefresh", "-",
                "blbHome", "-",          "blbStyles", "blbSubscribe"};
    return {};
}

// Reads the bar back as the id list that setBarEntries takes. Unnamed actions, such as the holders
// of labels or spacers, are left out, and a bar that is not customisable gives an empty list.
QStringList TReaderBars::barEntries(int position) const {
    QStringList entries;
    QToolBar* bar = toolBar(position);
    if (!bar || !isCustomisable(position))
        return entries;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
        } else if (QWidget* widget = bar->widgetForAction(action);
                   widget && widget->objectName().endsWith(QLatin1String("Button")) &&
                   qobject_cast<QToolButton*>(widget) &&
                   !static_cast<QToolButton*>(widget)->defaultAction()) {
            // A widget whose name ends in "Button" and that has no default action is the styles
            // button: chopping the six letters of "Button" from "blbStylesButton" leaves
            // "blbStyles".
            entries << widget->objectName().chopped(6); // the styles button
        } else if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
                   button && button->defaultAction() && button->menu()) {
            // A tool button with both a default action and a menu is a split button; its entry is
            // the command's id, not the name of the widget holding it.
            entries << button->defaultAction()->objectName(); // a split button
        } else if (!action->objectName().isEmpty()) {
            entries << action->objectName();
        }
    }
    return entries;
}

void TReaderBars::setBarEntries(int position, const QStringList& entries,
                                TReaderCommands& commands) {
    QToolBar* bar = toolBar(position);
    if (!bar || !isCustomisable(position))
        return;
    // The buttons made for this bar (split buttons, the styles button) go with the old entries.
    const QList<QAction*> old = bar->actions();
    bar->clear();
    for (QAction* action : old)
        if (auto* holder = qobject_cast<QWidgetAction*>(action))
            holder->deleteLater(); // and its button with it
    // Commands with a menu of their own keep it on their button.
    const QHash<QString, QString> splitMenus = {
        {"blbNew", "siNew"}, {"blbSubscribe", "pmSubscribe"}, {"blbSearchWeb", "pmSearchWeb"}};
    for (const QString& id : entries) {
        if (id == QLatin1String("-")) {
            bar->addSeparator();
        } else if (id == QLatin1String("blbStyles")) {
            // A new button is made on each rebuild, always as an instant popup because Styles has
            // no command of its own. It starts with the menu action's enabled state and follows it
            // through the changed signal.
            QMenu* styles = menus_.value("blbStyles");
            auto* stylesButton = new QToolButton(bar);
            stylesButton->setObjectName("blbStylesButton");
            stylesButton->setText("Styles");
            stylesButton->setMenu(styles);
            stylesButton->setPopupMode(QToolButton::InstantPopup);
            stylesButton->setEnabled(styles->menuAction()->isEnabled());
            QObject::connect(styles->menuAction(), &QAction::changed, stylesButton,
                             [stylesButton, styles] {
                                 stylesButton->setEnabled(styles->menuAction()->isEnabled());
                             });
            bar->addWidget(stylesButton);
        } else if (QAction* action = commands.find(id)) {
            if (splitMenus.contains(id))
                SplitButton(bar, action, menus_.value(splitMenus.value(id)));
            else
                bar->addAction(action);
        }
    }
    // New buttons take the caption style last chosen, since buttons placed as widgets do not take
    // the bar's style by themselves.
    applyCaptions(showButtons_);
}

void TReaderBars::applyCaptions(int showButtons) {
    showButtons_ = showButtons;
    // 0 gives icons only, 2 gives text only, and any other value gives text beside the icon; 1,
    // for instance, shows both.
    Qt::ToolButtonStyle style = showButtons == 0   ? Qt::ToolButtonIconOnly
                                : showButtons == 2 ? Qt::ToolButtonTextOnly
                                                   : Qt::ToolButtonTextBesideIcon;
    // Only tool bars 1 to 5 that exist are styled; the menu bar has no buttons to style.
    for (int i = 1; i < 6; ++i) {
        if (!bars_[i])
            continue;
        bars_[i]->setToolButtonStyle(style);
        // Buttons placed as widgets (the split buttons) do not follow the bar by themselves.
        for (QToolButton* button :
             bars_[i]->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (button->objectName().endsWith("Button"))
                button->setToolButtonStyle(style);
    }
}

} // namespace brontle
