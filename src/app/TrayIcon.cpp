/*
 * Builds the tray images, tells which tray setting hides the window on minimise or close, and runs
 * the tray icon that stands in for a hidden window. hideToTray() shows the icon and hides the
 * window, restore() reverses both and resets the image, and showNewItems() switches to the dotted
 * image only while the window is hidden. The image in use is remembered, so setting the same one
 * again does nothing.
 */
#include "app/TrayIcon.h"

#include "app/BRImages.h"
#include "app/LauncherCount.h"
#include "settings/BROptions.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

namespace brontle {

namespace {

// The feed symbol with a bright dot in its upper right corner: new items wait.
QPixmap WithNewItemsDot(const QPixmap& base) {
    QPixmap result = base;
    const qreal size = base.width();
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    // The dot spans 42% of the width in the top right corner, inset half a pixel so the
    // antialiased pen is not clipped; at 32 px it is about 13.4 px wide with a 2 px white ring,
    // and at 16 px the ring is 1 px.
    const qreal dot = size * 0.42;
    const QRectF box(size - dot - 0.5, 0.5, dot, dot);
    p.setPen(QPen(Qt::white, qMax<qreal>(1, size / 16)));
    p.setBrush(QColor(0x1E, 0x88, 0xE5));
    p.drawEllipse(box);
    return result;
}

} // namespace

QIcon TrayImage(int image) {
    const QIcon feed = FeedSymbol();
    if (image != kTrayImageNewItems)
        return feed;
    QIcon marked;
    // One pixmap per common tray size, so the dot is drawn at each size instead of being scaled.
    for (int size : {16, 22, 24, 32})
        marked.addPixmap(WithNewItemsDot(feed.pixmap(size, size)));
    return marked;
}

bool HidesOnMinimise(int showInSysTray) {
    return showInSysTray == kTrayOnMinimise || showInSysTray == kTrayOnCloseOrMinimise;
}

bool HidesOnClose(int showInSysTray) {
    return showInSysTray == kTrayOnClose || showInSysTray == kTrayOnCloseOrMinimise;
}

TTrayIcon::TTrayIcon(QWidget* window, QAction* restore, QMenu* menu, QObject* parent)
    : QObject(parent), window_(window), restore_(restore),
      icon_(new QSystemTrayIcon(TrayImage(kTrayImageNormal), this)),
      available_(&QSystemTrayIcon::isSystemTrayAvailable) {
    icon_->setObjectName("jvTrayIcon");
    icon_->setToolTip(QString::fromLatin1(kTrayHint));
    // The tooltip says how many items are unread, as the launcher's badge does.
    SetUnreadToolTipHook([icon = QPointer<QSystemTrayIcon>(icon_)](const QString& text) {
        if (icon)
            icon->setToolTip(text);
    });
    icon_->setContextMenu(menu);
    // Desktops differ in which click they report: a single click restores as well as a double.
    connect(
        icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
                restore_)
                restore_->trigger();
        });
}

TTrayIcon::~TTrayIcon() {
    icon_->hide();
}

void TTrayIcon::setAvailabilityTest(std::function<bool()> test) {
    // An empty test puts back the real system tray check.
    available_ =
        test ? std::move(test) : std::function<bool()>(&QSystemTrayIcon::isSystemTrayAvailable);
}

bool TTrayIcon::available() const {
    return available_();
}

bool TTrayIcon::iconVisible() const {
    return icon_->isVisible();
}

void TTrayIcon::setImage(int image) {
    if (image_ == image)
        return;
    image_ = image;
    icon_->setIcon(TrayImage(image));
}

bool TTrayIcon::hideToTray() {
    // Already hidden counts as success and shows no second balloon.
    if (hidden_)
        return true;
    // With no window or no tray to restore from, nothing is hidden and the caller gets false.
    if (!window_ || !available())
        return false;
    icon_->show();
    window_->hide();
    hidden_ = true;
    TBROptions& options = Options();
    // The hint balloon appears only once: clearing the option keeps it away on later hides.
    if (options.GetFirstTimeMinimise()) {
        icon_->showMessage(QString::fromLatin1(kBalloonTitle), QString::fromLatin1(kBalloonText),
                           QSystemTrayIcon::Information, 5000);
        ++balloons_;
        options.SetFirstTimeMinimise(false);
    }
    return true;
}

void TTrayIcon::restore() {
    if (window_) {
        // A window hidden from the minimised state would come back minimised.
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    hidden_ = false;
    icon_->hide();
    // Returns to the plain image, so the next hide starts without the new-items dot.
    setImage(kTrayImageNormal);
}

void TTrayIcon::showNewItems() {
    if (hidden_)
        setImage(kTrayImageNewItems);
}

} // namespace brontle
