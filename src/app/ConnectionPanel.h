#pragma once
// The status bar's connection panel: a picture and "Working Online" or "Working Offline". A
// double click on it asks to switch between the two.
#include <QWidget>

class QLabel;

namespace brontle {

class TConnectionPanel : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionPanel(QWidget* parent = nullptr);

    void showState(bool offline);
    QString text() const;
    bool showsOffline() const { return offline_; }

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* picture_ = nullptr;
    QLabel* text_ = nullptr;
    bool offline_ = false;
};

} // namespace brontle
