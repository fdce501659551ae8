#pragma once
// Where the panes are and what the window remembers between runs:
//   - the browser's position (below or right of the item list) and "Maximise Browser";
//   - the window's placement (the settings Height, Width, Top, Left, IsMaximised, ...);
//   - "layout.ini": the pane sizes; "toolbar.ini": the bars' places and visibility.
// The panes live in splitters; a missing or unreadable file leaves the designed layout.
#include <QString>

class QMainWindow;
class QSplitter;
class QWidget;

namespace brontle {

class TBROptions;

class TWindowLayout {
public:
    // dockSite: tree | itemBrowserArea; itemBrowserArea: items panel and browser panel.
    TWindowLayout(QMainWindow* window, QMainWindow* browserDock, QSplitter* dockSite,
                  QSplitter* itemBrowserArea, QWidget* itemsPanel);

    bool browserOnRight() const;
    void setBrowserOnRight(bool right);
    bool browserMaximised() const;
    void setBrowserMaximised(bool maximised);

    // The designed sizes: tree 237 pixels wide, items 287 and browser 321 pixels high.
    void applyDefaultSizes();

    bool loadLayout(const QString& path);
    void saveLayout(const QString& path) const;
    bool loadToolbars(const QString& path);
    void saveToolbars(const QString& path) const;

    // Placement from and to the settings. Saving leaves the last normal size and position when
    // the window is maximised, so that a restore returns to them; a minimised window is saved as
    // what it will be restored to (maximised or its normal placement).
    void restorePlacement(const TBROptions& options);
    void savePlacement(TBROptions& options) const;

private:
    QMainWindow* window_;
    QMainWindow* browserDock_;
    QSplitter* dockSite_;
    QSplitter* area_;
    QWidget* items_;
};

} // namespace brontle
