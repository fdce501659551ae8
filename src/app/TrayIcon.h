#pragma once
// The window's place in the notification area ("system tray"). The window hides there instead
// of minimising or closing, as the setting ShowInSysTray says; the icon is shown only while the
// window is hidden, changes its picture when new items arrive meanwhile, and brings the window
// back on a click or from its menu. Where the desktop has no notification area the window never
// hides: it would have no way back.
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace brontle {

// The icon's two pictures, by their numbers in the window's image list.
enum TTrayImage : int {
    kTrayImageNormal = 93,
    kTrayImageNewItems = 94,
};
QIcon TrayImage(int image);

// The values of ShowInSysTray.
enum TShowInSysTray : int {
    kTrayOnClose = 0,
    kTrayOnMinimise = 1,
    kTrayOnCloseOrMinimise = 2,
    kTrayNever = 3,
};
bool HidesOnMinimise(int showInSysTray);
bool HidesOnClose(int showInSysTray);

inline constexpr const char* kTrayHint = "Brontle Reader";
inline constexpr const char* kBalloonTitle = "Brontle Reader";
inline constexpr const char* kBalloonText = "Brontle Reader is minimised to the system tray";

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // `restore` runs on a click on the icon; `menu` is the icon's context menu.
    TTrayIcon(QWidget* window, QAction* restore, QMenu* menu, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Whether the desktop offers a notification area (replaceable for tests and odd desktops).
    void setAvailabilityTest(std::function<bool()> test);
    bool available() const;

    bool hidden() const { return hidden_; }
    int image() const { return image_; }
    bool iconVisible() const;
    QSystemTrayIcon* icon() const { return icon_; }
    // Balloons shown so far in this run (the first hiding of all runs shows one).
    int balloonsShown() const { return balloons_; }

    // Hides the window and shows the icon; false (nothing done) without a notification area.
    bool hideToTray();
    // Shows the window again and removes the icon.
    void restore();
    // New items arrived: while the window is hidden, the icon says so until it is restored.
    void showNewItems();

private:
    void setImage(int image);

    QPointer<QWidget> window_;
    QPointer<QAction> restore_;
    QSystemTrayIcon* icon_ = nullptr;
    std::function<bool()> available_;
    bool hidden_ = false;
    int image_ = kTrayImageNormal;
    int balloons_ = 0;
};

} // namespace brontle
