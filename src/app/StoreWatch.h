#pragma once
// Notices changes other programs make to the store (the command line, a second program on the
// same data folder) and shows a changed tree at once. SQLite's data_version changes whenever
// another connection commits, which costs one pragma to ask; only then is the tree's own shape
// (its nodes, places, user titles and addresses) read and compared.
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

namespace brontle {

class TFeedTreePane;

class TStoreWatch : public QObject {
    Q_OBJECT
public:
    // Looks every `interval` milliseconds while the tree is there.
    TStoreWatch(TFeedTreePane* tree, int interval, QObject* parent = nullptr);

    // One look now (the timer's tick); true when the tree was read anew.
    bool check();

private:
    TFeedTreePane* tree_;
    QTimer timer_;
    std::optional<std::int64_t> version_;
    std::string shape_;
};

// The tree's shape as stored: what another program's change to the tree alters.
std::string ReadTreeShape();

} // namespace brontle
