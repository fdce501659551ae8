#pragma once
// Fixtures of the reader program's tests: isolated user folders with a real database, and a
// services object that answers the window's questions and records what it asked other parts for.
#include "app/MainWindowServices.h"
#include "store/BRFeeds.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace brontle::test {

class TRecordingServices : public TMainWindowServices {
public:
    // Answers for askYesNo, in order; a question without a prepared answer is answered No.
    std::deque<bool> answers;
    QStringList questions;
    QStringList messages;
    std::vector<int> queued;
    std::vector<std::vector<int>> filled;
    QStringList editorBodies;
    QStringList subscribed; // addresses handed to the New Feed dialog
    bool inTray = false;

    bool askYesNo(const QString& text, const QString&, QMessageBox::Icon) override;
    void showMessage(const QString& text) override { messages << text; }
    void queueFeeds(const std::vector<int>& ids) override;
    void fillList(const std::vector<int>& ids) override { filled.push_back(ids); }
    void openWeblogEditor(const QString& body) override { editorBodies << body; }
    void subscribe(const QString& address) override { subscribed << address; }
    bool isHiddenInTray() const override { return inTray; }
    void markFeedsItems(const std::vector<int>& ids, bool read) override;
    // The window tests record what would be queued; no refresh thread ever fetches anything.
    void resumeFeedThreads() override {}
};

// A data folder of its own, fresh settings and an open database with the default tree.
class TReaderFixture {
public:
    TReaderFixture();
    ~TReaderFixture();

    IsolatedUserFolders& folders() { return folders_; }
    std::filesystem::path dataDir() const { return folders_.dataDir(); }

    int nodeOfType(TBRNodeType type) const;
    // A node as the last child of `parentId`; returns its id.
    int addFolder(const std::string& name, int parentId, int displayOption = 0);
    int addFeed(const std::string& address, int parentId, const std::string& title = {},
                const std::string& userTitle = {});
    // Items of a feed with the given status (0 unread, 1 unread comments, 2 read).
    void addItems(int feedId, int count, int status);
    long long scalar(const std::string& sql) const;

private:
    IsolatedUserFolders folders_;
};

} // namespace brontle::test
