#pragma once
// Edit > Undo, Redo, Cut, Copy, Paste and Select All act on whatever has the keyboard focus: the
// text boxes of the bars, the reading pane's page (through the browser engine's own actions) and
// the item list (Copy copies the selected items' titles and links; Select All selects its rows).
// Their enabled state follows the focus.
#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace brontle {

class TMainReaderForm;

// The clipboard text of items: each item's title, then its link on the next line.
QString ItemsClipboardText(const std::vector<int>& itemIds);

class TEditCommands : public QObject {
    Q_OBJECT
public:
    explicit TEditCommands(TMainReaderForm* window);

    // Enables what the focused part can do (also before the Edit menu opens).
    void updateState();

private:
    enum class TTarget { None, Text, Page, ItemList };
    TTarget target() const;
    QWidget* focused() const;
    void run(int command);

    TMainReaderForm* window_;
};

} // namespace brontle
