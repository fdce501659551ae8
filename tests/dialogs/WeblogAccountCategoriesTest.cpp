// "Available Categories": the stored categories checked by the post's ids, OK and Cancel, and
// Refresh from a local XML-RPC server, whose fault keeps the categories stored so far.
#include "DialogTestSupport.h"
#include "dialogs/FormWeblogCategories.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"
#include "weblog/XmlRpcFixtureServer.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace brontle::test {
namespace {

using V = TXmlRpcValue;

// Each test starts with a stored Custom account on the fixture server, using MovableType calls,
// and three stored categories with server ids 1, 2 and 3.
class WeblogAccountCategoriesTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // A Custom account speaking MovableType, made while the server lists no posts.
        server.Answer("metaWeblog.getRecentPosts", V::Array());
        // Both calls answer with empty arrays, so whatever SaveWeblogAccount fetches comes back
        // empty. ReplaceCategories alone then decides the stored list.
        server.Answer("mt.getCategoryList", V::Array());
        TWeblogAccountSetup setup;
        // The server's fields are host, the fixture's port, RPC path, user and password; the
        // blog's are address, server id and title.
        setup.server = {"127.0.0.1", server.Endpoint().port, "/RPC2", "ann", "pass"};
        setup.blog = {"http://ann.invalid/", "1", "Ann's Birds"};
        setup.weblogTypeId = kCustomWeblogType;
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi =
            kApiMovableType;
        account = SaveWeblogAccount(setup);
        ReplaceCategories(account, {{"Gulls", "1"}, {"Terns", "2"}, {"Waders", "3"}});
    }

    // Reads the list's item texts in display order. With checkedOnly it keeps only items whose
    // state is Qt::Checked; a selection of id "3" gives {"Waders"}.
    static std::vector<std::string> Entries(QWidget* form, bool checkedOnly = false) {
        auto* list = Control<QListWidget>(form, "clbCategories");
        std::vector<std::string> names;
        for (int i = 0; i < list->count(); ++i)
            if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
                names.push_back(list->item(i)->text().toStdString());
        return names;
    }

    XmlRpcFixtureServer server;
    // -1 until SetUp stores the account and keeps its id.
    int account = -1;
};

TEST_F(WeblogAccountCategoriesTest, ChecksThePostsCategoriesAndOkReturnsTheCheckedOnesInOrder) {
    // The selection pairs ids with names; id "3" is what makes Waders checked when the dialog
    // opens.
    TCategorySelection selection{{"3"}, {"Waders"}};
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Available Categories");
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"Gulls", "Terns", "Waders"}));
        EXPECT_EQ(Entries(dialog, true), std::vector<std::string>{"Waders"});
        // Checking row 0 (Gulls) before OK yields ids {"1","3"} and names in list order, not in
        // the order the boxes were checked.
        Control<QListWidget>(dialog, "clbCategories")->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(ShowCategoriesDialog(nullptr, account, selection));
    EXPECT_EQ(selection, (TCategorySelection{{"1", "3"}, {"Gulls", "Waders"}}));

    // Cancel after checking Terns returns false and leaves the selection exactly as the previous
    // OK left it.
    OnNextModal([](QWidget* dialog) {
        Control<QListWidget>(dialog, "clbCategories")->item(1)->setCheckState(Qt::Checked);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(ShowCategoriesDialog(nullptr, account, selection));
    EXPECT_EQ(selection, (TCategorySelection{{"1", "3"}, {"Gulls", "Waders"}}));
}

TEST_F(WeblogAccountCategoriesTest, RefreshTakesTheServersCategoriesAndAFaultKeepsTheStoredOnes) {
    // Built directly rather than as a modal, so Refresh can be clicked and the list read between
    // clicks. Terns (id 2) starts checked.
    TCategoriesForm form(nullptr, account, {{"2"}, {"Terns"}});
    std::vector<std::string> errors;
    form.setErrorReporter([&](QWidget*, const std::string& m) { errors.push_back(m); });
    form.show();

    // A fault of code 500 is reported as "Error: (500) text". The list and the three stored rows
    // stay as they were.
    server.Fault("mt.getCategoryList", 500, "Database down");
    QTest::mouseClick(Control<QPushButton>(&form, "btnRefresh"), Qt::LeftButton);
    EXPECT_EQ(errors, std::vector<std::string>{"Error: (500) Database down"});
    EXPECT_EQ(Entries(&form), (std::vector<std::string>{"Gulls", "Terns", "Waders"}));
    EXPECT_EQ(LoadWeblogCategories(account).size(), 3u);

    errors.clear();
    server.Answer(
        "mt.getCategoryList",
        V::Array(
            {V::Struct({{"categoryId", V::String("2")}, {"categoryName", V::String("Terns")}}),
             V::Struct({{"categoryId", V::String("9")}, {"categoryName", V::String("Skuas")}})}));
    // The successful refresh replaces the list with the server's two entries. Terns stays checked
    // because id 2 is still among them. The stored rows become the same two, with Skuas at index 1
    // and server id 9.
    QTest::mouseClick(Control<QPushButton>(&form, "btnRefresh"), Qt::LeftButton);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Entries(&form), (std::vector<std::string>{"Terns", "Skuas"}));
    EXPECT_EQ(Entries(&form, true), std::vector<std::string>{"Terns"});
    ASSERT_EQ(LoadWeblogCategories(account).size(), 2u);
    EXPECT_EQ(LoadWeblogCategories(account)[1].categoryServerId, "9");
}

} // namespace
} // namespace brontle::test
