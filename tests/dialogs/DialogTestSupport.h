#pragma once
// A data folder of its own with fresh settings and the program's database, for the dialog tests;
// and helpers that reach the dialogs' controls by their names.
#include "dialogs/DialogSupport.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brontle::test {

class DialogStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions(); // the settings follow this test's data folder
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    Connection& Db() { return SharedConnection(); }

    int IdOfType(TBRNodeType type) {
        auto node = FindNodeOfType(type);
        EXPECT_TRUE(node.has_value()) << "no node of type " << NodeTypeCode(type);
        return node ? node->id : -1;
    }

    // A node of that type as the last child of the parent.
    int Add(const std::string& address, int parentId, TBRNodeType type = ntFeed) {
        TAddNodeOptions options;
        options.targetNodeId = parentId;
        auto node = AddNode(address, type, "", "", "", options);
        EXPECT_TRUE(node);
        return node ? node->id : -1;
    }

    void AddItems(int feedId, int count, int status) {
        for (int i = 0; i < count; ++i)
            Db().Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus) "
                         "VALUES (:FeedId, :Title, :Status)")
                .Bind("FeedId", feedId)
                .Bind("Title", "item " + std::to_string(i))
                .Bind("Status", status)
                .Execute();
    }

    // The parent of a node, -1 at the top.
    int ParentId(int id) {
        auto parent = ParentOf(id);
        return parent ? parent->id : -1;
    }

    // The children of a node in tree order.
    std::vector<int> ChildrenOf(int id) {
        std::vector<int> children;
        for (const TBRTreeRow& row : LoadTreeRows())
            if (ParentId(row.id) == id)
                children.push_back(row.id);
        return children;
    }

    std::string Text(const std::string& sql) { return Db().QueryText(sql).value_or(""); }
    long long Int(const std::string& sql) { return Db().QueryInt(sql).value_or(-1); }
    long long FeedCount() { return Int("SELECT COUNT(*) FROM Feed"); }

    IsolatedUserFolders folders_;
};

// The child of a dialog with that object name; fails the test when it is missing.
template <class W> W* Control(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
}

// Runs `action` on the modal dialog that the next call opens (once the event loop runs).
inline void OnNextModal(std::function<void(QWidget*)> action) {
    QMetaObject::invokeMethod(
        qApp,
        [action = std::move(action)] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr) << "no modal dialog was open";
            action(modal);
        },
        Qt::QueuedConnection);
}

} // namespace brontle::test
