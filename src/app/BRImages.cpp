/*
 * Builds the reader's tree and command icons. Each icon holds one pixmap per entry of kSizes,
 * loaded from the bundled resource files or drawn with QPainter. State pictures are made by
 * painting a small badge over the lower right corner of a base picture. TreeImage sends an index
 * to the matching builder in BuildTreeImage, and BundledIcon works by name; both keep every result
 * in a function-local hash, so each index or name is built once. The resource file is registered
 * lazily, on the first pixmap load.
 */
#include "app/BRImages.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The Q_INIT_RESOURCE macro cannot be used inside a namespace, so it is wrapped here at file scope
// and called from EnsureResources.
static void InitBundledIcons() {
    Q_INIT_RESOURCE(BRIcons);
}

namespace brontle {

namespace {

// Each icon gets one pixmap per size listed here; QIcon picks the nearest one when it paints.
constexpr int kSizes[] = {16, 24};

void EnsureResources() {
    // Registers the resources once, before the first ":/icons" path is read.
    static bool done = false;
    if (!done) {
        InitBundledIcons();
        done = true;
    }
}

QPixmap LoadPixmap(const QString& name, int size) {
    EnsureResources();
    // For size 24 and name "folder" the path is ":/icons/24/folder.png". A missing file gives a
    // null pixmap, which is returned as it is.
    QPixmap pixmap(QStringLiteral(":/icons/%1/%2.png").arg(size).arg(name));
    if (!pixmap.isNull() && pixmap.width() != size)
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

// Every measure is a fraction of size. At size 16 the dot has radius 2.08 at (4.32, 11.68), and
// the arcs have radii 4.8 and 8.48.
QPixmap DrawFeedSymbol(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The box is inset by half a pixel so the 1-pixel outline falls on whole pixels.
    QRectF box(0.5, 0.5, s - 1, s - 1);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0xF9, 0xA6, 0x3B));
    fill.setColorAt(1, QColor(0xE0, 0x6A, 0x10));
    p.setPen(QPen(QColor(0xB5, 0x52, 0x0A), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, s * 0.18, s * 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal dot = s * 0.13;
    const QPointF origin(s * 0.27, s * 0.73);
    p.drawEllipse(origin, dot, dot);
    QPen arc(Qt::white, s * 0.13, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    for (qreal radius : {s * 0.30, s * 0.53}) {
        QRectF r(origin.x() - radius, origin.y() - radius, 2 * radius, 2 * radius);
        // Angles are in sixteenths of a degree, so 0 to 90*16 is the quarter circle from three
        // o'clock to twelve o'clock around the dot. The arcs open toward the upper right.
        p.drawArc(r, 0, 90 * 16);
    }
    return pixmap;
}

// A small badge in the lower right corner: the state of a feed or a folder at a glance.
QPixmap WithOverlay(const QPixmap& base, const QString& overlayName) {
    QPixmap result = base;
    const int size = base.width();
    // At size 16 the badge is 11 pixels; at size 24 it is 16. The overlay is always loaded at 16
    // and then scaled to the badge.
    const int badge = size * 5 / 8 + 1;
    QPixmap overlay = LoadPixmap(overlayName, 16)
                          .scaled(badge, badge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&result);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(size - badge, size - badge, overlay);
    return result;
}

QPixmap WithFeedBadge(const QPixmap& base) {
    QPixmap result = base;
    const int size = base.width();
    // At size 16 the badge is 10 pixels; at size 24 it is 14. The feed symbol is drawn at the
    // badge size rather than scaled down.
    const int badge = size * 9 / 16 + 1;
    QPainter p(&result);
    p.drawPixmap(size - badge, size - badge, DrawFeedSymbol(badge));
    return result;
}

// Calls draw once for each size in kSizes.
QIcon Build(const std::function<QPixmap(int)>& draw) {
    QIcon icon;
    for (int size : kSizes)
        icon.addPixmap(draw(size));
    return icon;
}

// plain, feedWith and folderWith return drawers that capture a resource name and take a size. An
// index with no case gets a null icon, which HasTreeImage reports as false.
QIcon BuildTreeImage(int index) {
    auto plain = [](const char* name) {
        return [n = QString::fromLatin1(name)](int size) { return LoadPixmap(n, size); };
    };
    auto feedWith = [](const char* overlay) {
        return [o = QString::fromLatin1(overlay)](int size) {
            return WithOverlay(DrawFeedSymbol(size), o);
        };
    };
    auto folderWith = [](const char* overlay) {
        return [o = QString::fromLatin1(overlay)](int size) {
            return WithOverlay(LoadPixmap("folder", size), o);
        };
    };
    switch (index) {
    case kImageFeed:
        return Build(DrawFeedSymbol);
    case kImageFeedUnreadComments:
        return Build(feedWith("internet-group-chat"));
    case kImageQueued:
        return Build(feedWith("appointment-new"));
    case kImageRefreshing:
        return Build(feedWith("view-refresh"));
    case kImageFailed:
        return Build(feedWith("dialog-error"));
    case kImageFolder:
        return Build(plain("folder"));
    case kImageFolderOwnItems:
        return Build(folderWith("text-x-generic"));
    case kImageFolderUnreadComments:
        return Build(folderWith("internet-group-chat"));
    case kImageFolderOwnItemsUnreadComments:
        // This picture carries two badges: the comments badge at lower right and, at lower left,
        // the text badge at half the size (8 pixels at size 16).
        return Build([](int size) {
            QPixmap p = WithOverlay(LoadPixmap("folder", size), "internet-group-chat");
            QPainter painter(&p);
            int badge = size / 2;
            painter.drawPixmap(
                0, size - badge,
                LoadPixmap("text-x-generic", 16)
                    .scaled(badge, badge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            return p;
        });
    case kImageNewsbox:
        return Build(plain("internet-news-reader"));
    case kImageDeletedItems:
        return Build(plain("user-trash"));
    case kImageFeeds:
        return Build([](int size) { return WithFeedBadge(LoadPixmap("folder", size)); });
    case kImageSearchFolders:
        return Build(plain("folder-saved-search"));
    case kImageWeblogAccounts:
        return Build(folderWith("accessories-text-editor"));
    case kImageReserved:
        return Build(plain("folder-remote"));
    case kImageWeblogAccount:
        return Build(plain("accessories-text-editor"));
    case kImageItems:
        return Build(plain("folder-visiting"));
    default:
        return QIcon();
    }
}

} // namespace

QIcon TreeImage(int index) {
    // Null icons for unknown indexes are cached as well, so they are not rebuilt on each call.
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, BuildTreeImage(index));
    return *it;
}

bool HasTreeImage(int index) {
    return !TreeImage(index).isNull();
}

QIcon BundledIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return *it;
    QIcon icon;
    // A size whose file is missing is skipped. A name with no files at all is cached as a null
    // icon.
    for (int size : kSizes) {
        QPixmap pixmap = LoadPixmap(name, size);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return *cache.insert(name, icon);
}

// Shares the cache entry of kImageFeed.
QIcon FeedSymbol() {
    return TreeImage(kImageFeed);
}

} // namespace brontle
