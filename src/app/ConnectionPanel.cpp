/*
 * Shows the connection state as a 16-pixel picture beside a text label and turns a left double
 * click into the doubleClicked signal. showState is the one place that sets the picture, the text
 * and the remembered offline_ flag together, so they stay in step.
 */
#include "app/ConnectionPanel.h"

#include "app/BRImages.h"
#include "app/OfflineState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace brontle {

namespace {
QPixmap StatePicture(bool offline) {
    return BundledIcon(offline ? QStringLiteral("network-offline")
                               : QStringLiteral("applications-internet"))
        .pixmap(16, 16);
}
} // namespace

TConnectionPanel::TConnectionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("ConnectionPanel");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    picture_ = new QLabel(this);
    text_ = new QLabel(this);
    layout->addWidget(picture_);
    layout->addWidget(text_, 1);
    setMinimumWidth(95);
    // Without this call both labels would stay empty until the first showState call; with it, a
    // new panel shows the online state.
    showState(false);
}

void TConnectionPanel::showState(bool offline) {
    offline_ = offline;
    picture_->setPixmap(StatePicture(offline));
    text_->setText(QString::fromLatin1(offline ? kWorkingOffline : kWorkingOnline));
}

QString TConnectionPanel::text() const {
    return text_->text();
}

void TConnectionPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double clicks with other buttons go on to QWidget's handler, so only a left double click is
    // consumed.
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace brontle
