/*
 * Restores and saves the main window's layout: the two splitters, the toolbar and dock state of
 * both main windows, and the window's placement. Splitter and window states are Qt's binary blobs,
 * kept base64-encoded in ini files under a Layout or a Toolbars section; placement goes to the
 * options instead. A load returns true only when every state it reads is present and accepted.
 */
#include "app/WindowLayout.h"

#include "platform/IniFile.h"
#include "settings/BROptions.h"

#include <QMainWindow>
#include <QSplitter>

namespace brontle {

namespace {
// Written with the layout and checked on load; it is also handed to QMainWindow as the state
// version, so raising it makes Qt reject older toolbar states too.
constexpr int kStateVersion = 1;
constexpr const char* kLayoutSection = "Layout";
constexpr const char* kToolbarSection = "Toolbars";

// Base64 keeps the binary state on one text line of the ini file.
std::string Encode(const QByteArray& state) {
    return state.toBase64().toStdString();
}

// A missing key gives an empty array, which the loads count as failure without calling
// restoreState.
QByteArray Decode(const std::optional<std::string>& text) {
    if (!text)
        return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(*text));
}
} // namespace

TWindowLayout::TWindowLayout(QMainWindow* window, QMainWindow* browserDock, QSplitter* dockSite,
                             QSplitter* itemBrowserArea, QWidget* itemsPanel)
    : window_(window), browserDock_(browserDock), dockSite_(dockSite), area_(itemBrowserArea),
      items_(itemsPanel) {}

bool TWindowLayout::browserOnRight() const {
    return area_->orientation() == Qt::Horizontal;
}

void TWindowLayout::setBrowserOnRight(bool right) {
    Qt::Orientation wanted = right ? Qt::Horizontal : Qt::Vertical;
    if (area_->orientation() == wanted)
        return;
    area_->setOrientation(wanted);
    // The old sizes were measured along the other axis; share the new one as designed.
    int total = right ? area_->width() : area_->height();
    if (total <= 0)
        total = 608;
    int first = right ? total * 2 / 5 : total * 287 / 608;
    area_->setSizes({first, total - first});
}

bool TWindowLayout::browserMaximised() const {
    return items_->isHidden();
}

void TWindowLayout::setBrowserMaximised(bool maximised) {
    items_->setHidden(maximised);
}

void TWindowLayout::applyDefaultSizes() {
    // The first pane is 237 wide and the second at least 400: a 900-wide window gives 237 and 663.
    dockSite_->setSizes({237, qMax(400, window_->width() - 237)});
    if (browserOnRight())
        area_->setSizes({400, 500});
    else
        area_->setSizes({287, 321});
}

bool TWindowLayout::loadLayout(const QString& path) {
    IniDocument ini = IniFile(path.toStdString()).Load();
    std::optional<std::string> version = ini.Get(kLayoutSection, "Version");
    // Compared as text, so a missing key or any value other than "1" rejects the file before
    // either state is touched.
    if (!version || *version != std::to_string(kStateVersion))
        return false;
    QByteArray site = Decode(ini.Get(kLayoutSection, "DockSite"));
    QByteArray area = Decode(ini.Get(kLayoutSection, "ItemBrowserArea"));
    bool ok = !site.isEmpty() && dockSite_->restoreState(site);
    // The area is restored even when the dock site failed, because ok is tested last.
    ok = !area.isEmpty() && area_->restoreState(area) && ok;
    return ok;
}

void TWindowLayout::saveLayout(const QString& path) const {
    IniDocument ini;
    ini.Set(kLayoutSection, "Version", std::to_string(kStateVersion));
    ini.Set(kLayoutSection, "DockSite", Encode(dockSite_->saveState()));
    ini.Set(kLayoutSection, "ItemBrowserArea", Encode(area_->saveState()));
    IniFile(path.toStdString()).Save(ini);
}

bool TWindowLayout::loadToolbars(const QString& path) {
    IniDocument ini = IniFile(path.toStdString()).Load();
    QByteArray main = Decode(ini.Get(kToolbarSection, "MainWindow"));
    QByteArray browser = Decode(ini.Get(kToolbarSection, "BrowserDock"));
    bool ok = !main.isEmpty() && window_->restoreState(main, kStateVersion);
    // As in loadLayout, the browser dock is restored even when the main window's state was
    // refused.
    ok = !browser.isEmpty() && browserDock_->restoreState(browser, kStateVersion) && ok;
    return ok;
}

void TWindowLayout::saveToolbars(const QString& path) const {
    // The file's other sections (the bars' chosen commands) stay as they are.
    IniDocument ini;
    try {
        ini = IniFile(path.toStdString()).Load();
    } catch (const std::exception&) {
        // An unreadable file is replaced by the layout alone.
    }
    ini.Set(kToolbarSection, "MainWindow", Encode(window_->saveState(kStateVersion)));
    ini.Set(kToolbarSection, "BrowserDock", Encode(browserDock_->saveState(kStateVersion)));
    IniFile(path.toStdString()).Save(ini);
}

void TWindowLayout::restorePlacement(const TBROptions& options) {
    // Sizes are kept at least 200 by 150; maximising after the resize and move leaves these as the
    // geometry the window returns to.
    window_->resize(qMax(200, options.GetWidth()), qMax(150, options.GetHeight()));
    window_->move(options.GetLeft(), options.GetTop());
    if (options.GetIsMaximised())
        window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
}

void TWindowLayout::savePlacement(TBROptions& options) const {
    // A minimised window keeps its maximised flag and its size underneath: it is closed from the
    // taskbar with the placement it will be restored to, so minimising alone changes nothing.
    const Qt::WindowStates state = window_->windowState();
    const bool maximised = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    options.SetIsMaximised(maximised);
    // A maximised or full-screen window leaves the stored size and position untouched, so they
    // keep the last normal placement.
    if (!maximised) {
        options.SetHeight(window_->height());
        options.SetWidth(window_->width());
        options.SetTop(window_->y());
        options.SetLeft(window_->x());
    }
}

} // namespace brontle
