/*
 * Draws the item list's 16 by 16 images by index with QPainter: envelopes, flags, a dot, paper
 * clips and group expanders. A few indexes use bundled theme icons instead. ItemListImage builds
 * each image on its first request and caches it in a static hash.
 */
#include "app/ItemListImages.h"

#include "app/BRImages.h"
#include "app/ItemListPage.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace brontle {

namespace {

constexpr int kSize = 16;

// A transparent start, so only the drawn strokes and fills show over the row's background.
QPixmap Blank() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A letter: closed and bright for unread, open and pale for read.
QPixmap Envelope(bool unread) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    // The half pixel coordinates below put the one pixel antialiased lines on pixel centres, which
    // keeps them sharp.
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge = unread ? QColor(0x2A, 0x55, 0x9E) : QColor(0x9A, 0x9A, 0x9A);
    const QColor fill = unread ? QColor(0xF6, 0xE7, 0x9A) : QColor(0xF4, 0xF4, 0xF4);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The unread envelope is a closed rectangle with its flap drawn as a V. The read one is an
    // open outline pointing up, with the fold below it.
    if (unread) {
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        QPainterPath flap;
        flap.moveTo(1.5, 3.5);
        flap.lineTo(8, 9);
        flap.lineTo(14.5, 3.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(flap);
    } else {
        QPainterPath open;
        open.moveTo(1.5, 7.5);
        open.lineTo(8, 2.5);
        open.lineTo(14.5, 7.5);
        open.lineTo(14.5, 13.5);
        open.lineTo(1.5, 13.5);
        open.closeSubpath();
        p.drawPath(open);
        QPainterPath fold;
        fold.moveTo(1.5, 7.5);
        fold.lineTo(8, 11);
        fold.lineTo(14.5, 7.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(fold);
    }
    return pixmap;
}

// A grey pole with a triangular cloth. The outline is a darker shade of the colour, and
// outlineOnly leaves the cloth unfilled, as for the unflagged image.
QPixmap Flag(const QColor& colour, bool outlineOnly) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
    p.drawLine(QPointF(4, 2), QPointF(4, 14.5));
    QPainterPath cloth;
    cloth.moveTo(4.5, 2.5);
    cloth.lineTo(13.5, 4.5);
    cloth.lineTo(4.5, 8.5);
    cloth.closeSubpath();
    p.setPen(QPen(colour.darker(130), 1));
    p.setBrush(outlineOnly ? QBrush(Qt::NoBrush) : QBrush(colour));
    p.drawPath(cloth);
    return pixmap;
}

QPixmap PaperClip(const QColor& colour) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath clip;
    clip.moveTo(10.5, 5);
    clip.lineTo(10.5, 11.5);
    // The two arcs form the clip's rounded bottom and top turns, between its straight legs.
    clip.arcTo(QRectF(6, 9.5, 4.5, 4.5), 0, -180);
    clip.lineTo(6, 3.5);
    clip.arcTo(QRectF(6, 1.5, 3.5, 3.5), 180, -180);
    clip.lineTo(9.5, 10.5);
    p.drawPath(clip);
    return pixmap;
}

QPixmap Dot(const QColor& colour) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(130), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    return pixmap;
}

// A box with a minus stroke; the collapsed image adds a vertical stroke, which turns it into a
// plus. It is drawn without antialiasing on whole pixels.
QPixmap Expander(bool expanded) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QColor(0x7B, 0xA4, 0xE0));
    p.setBrush(Qt::white);
    p.drawRect(3, 3, 9, 9);
    p.setPen(QColor(0x37, 0x68, 0xB9));
    p.drawLine(5, 7, 10, 7);
    if (!expanded)
        p.drawLine(7, 5, 7, 10);
    return pixmap;
}

// Renders the bundled icon at the same 16 pixel size as the drawn images.
QPixmap Bundled(const char* name) {
    return BundledIcon(QString::fromLatin1(name)).pixmap(kSize, kSize);
}

QPixmap Build(int index) {
    switch (index) {
    case kImgUnread:
        return Envelope(true);
    case kImgRead:
        return Envelope(false);
    case kImgUnreadComments:
        return Bundled("internet-group-chat");
    case kImgFlagged:
        return Flag(QColor(0xD9, 0x2B, 0x2B), false);
    case kImgUnflagged:
        return Flag(QColor(0xC8, 0xC8, 0xC8), true);
    case kImgHeaderFlag:
        return Flag(QColor(0x70, 0x70, 0x70), false);
    case kImgHeaderStatus:
        return Dot(QColor(0x70, 0x70, 0x70));
    case kImgHeaderEnclosure:
        return PaperClip(QColor(0x55, 0x55, 0x55));
    case kImgEnclosure:
        return PaperClip(QColor(0x2A, 0x55, 0x9E));
    case kImgGroupCollapsed:
        return Expander(false);
    case kImgGroupExpanded:
        return Expander(true);
    case 107: // local draft
        return Bundled("text-x-generic");
    case 108: // published
        return Bundled("applications-internet");
    case 109: // posted
        return Bundled("mail-forward");
    case 110: // draft of published
    case 111: // draft of posted
        return Bundled("accessories-text-editor");
    case 112: // drafts in conflict
    case 113: // local draft in conflict
    case 115: // local post in conflict
        return Bundled("dialog-error");
    case 114: // local published or posted
        return Bundled("mail-send-receive");
    // An index not listed here gives a null pixmap.
    default:
        return {};
    }
}

} // namespace

QPixmap ItemListImage(int index) {
    // Each index is built once. Unknown indexes are cached too, as null pixmaps.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, Build(index));
    return *it;
}

} // namespace brontle
