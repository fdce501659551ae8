#pragma once
// "Customise": the user's own tool bars (which commands each bar shows, in what order) and
// keyboard (which keys run which command). The dialog works on a plain description of the
// commands and bars and reports every change at once through its hooks, which apply and keep it;
// it knows nothing of the window it customises.
#include "dialogs/DialogSupport.h"

#include <QIcon>
#include <QKeySequence>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QKeySequenceEdit;
class QListWidget;
class QTableWidget;

namespace brontle {

// The separator's entry in a bar's list.
inline constexpr const char* kBarSeparator = "-";

struct TCustomiseCommand {
    QString id;
    QString caption; // without access keys
    QIcon icon;
    QKeySequence keys;        // as the command has them now
    QKeySequence defaultKeys; // as the program gives them
    bool bindable = true;     // listed on the keyboard page
    bool onBars = true;       // may be put on a bar
};

struct TCustomiseBar {
    int position = 0;
    QString title;
    QStringList entries;  // command ids and separators, in order
    QStringList defaults; // the program's own entries
};

struct TCustomiseHooks {
    std::function<void(int position, const QStringList& entries)> barChanged;
    std::function<void(const QString& id, const QKeySequence& keys)> keysChanged;
};

// The commands sharing each key: every key that more than one command has, with those commands.
std::vector<std::pair<QKeySequence, QStringList>>
KeyConflicts(const std::vector<TCustomiseCommand>& commands);

class TCustomiseForm : public TBRDialog {
    Q_OBJECT
public:
    TCustomiseForm(std::vector<TCustomiseCommand> commands, std::vector<TCustomiseBar> bars,
                   TCustomiseHooks hooks, QWidget* parent = nullptr);
    std::string helpTopic() const override { return "customise"; }

    // --- Tool bars ---------------------------------------------------------------------------
    void selectBar(int index);
    // Adds the command (or a separator) after the selected entry, or at the end.
    void addToBar(const QString& id);
    void removeFromBar(int row);
    void moveInBar(int row, int by);
    void resetBar();
    QStringList barEntries(int index) const { return bars_.at(std::size_t(index)).entries; }

    // --- Keyboard ------------------------------------------------------------------------------
    void setKeys(const QString& id, const QKeySequence& keys);
    void resetKeys();
    QKeySequence keysOf(const QString& id) const;
    // The text the page shows under the table: the keys more than one command has.
    QString conflictText() const;

private:
    void buildBarsPage(QWidget* page);
    void buildKeyboardPage(QWidget* page);
    void showBar();
    void showKeys();
    void barEdited();
    const TCustomiseCommand* command(const QString& id) const;
    int commandIndex(const QString& id) const;

    std::vector<TCustomiseCommand> commands_;
    std::vector<TCustomiseBar> bars_;
    TCustomiseHooks hooks_;
    int bar_ = 0;

    QComboBox* cbBar_ = nullptr;
    QListWidget* lbOnBar_ = nullptr;
    QListWidget* lbAvailable_ = nullptr;
    QTableWidget* tblKeys_ = nullptr;
    QKeySequenceEdit* edKeys_ = nullptr;
    QLabel* lblConflicts_ = nullptr;
    bool filling_ = false;
};

} // namespace brontle
