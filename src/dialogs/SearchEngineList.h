#pragma once
// The Options dialog's list of web search engines: a table of names and address templates the
// user edits in place, with Add, Remove, Move Up, Move Down and Reset. The first row is the engine
// of "Search Web" and of the New Feed dialog's feed search.
#include "settings/SearchEngines.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QTableWidget;

namespace brontle {

class TSearchEngineList : public QWidget {
    Q_OBJECT
public:
    explicit TSearchEngineList(QWidget* parent = nullptr);

    void setEngines(const std::vector<TSearchEngine>& engines);
    // The rows as they are, blanks around the texts removed; rows left wholly empty are dropped.
    std::vector<TSearchEngine> engines() const;

signals:
    void changed();

private:
    void addRow(const TSearchEngine& engine);
    void moveCurrent(int by);
    void updateButtons();

    QTableWidget* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* reset_ = nullptr;
};

} // namespace brontle
