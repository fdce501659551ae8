// The search folder dialogs over a real database: when OK may be pressed, what it adds and where,
// and what the properties dialog shows and saves.
#include "DialogTestSupport.h"
#include "dialogs/FormSearchFolder.h"

#include <QLineEdit>
#include <QPushButton>

namespace brontle::test {
namespace {

// Each test works on the real store. Error messages are collected in errors instead of being
// shown.
class SearchFolderDialogTest : public DialogStoreTest {
protected:
    std::vector<std::string> errors;
    void watchErrors(TBRDialog& dialog) {
        dialog.setErrorReporter(
            [this](QWidget*, const std::string& message) { errors.push_back(message); });
    }
    // -1 when the query yields no value, so it never reads as a real count of zero.
    long long count(const std::string& sql) { return Db().QueryInt(sql).value_or(-1); }
};

TEST_F(SearchFolderDialogTest, OkIsOfferedOnlyWhileTheFieldHoldsSomething) {
    TNewSearchFolderForm form;
    // Started from an empty field so the first check sees OK disabled.
    form.setKeywords("");
    EXPECT_EQ(form.windowTitle(), "New Search Folder");
    EXPECT_FALSE(form.okEnabled());
    // Typing into the edit itself, not setKeywords, still enables OK: the button follows the
    // edit's text.
    form.findChild<QLineEdit*>("ledSearchKeywords")->setText("f");
    EXPECT_TRUE(form.okEnabled());
    form.setKeywords("");
    EXPECT_FALSE(form.okEnabled());
    EXPECT_FALSE(form.confirm()); // Enter on the default button changes nothing either
    // Type 9 is what a new search folder is stored with in the next test, so zero here means
    // confirm added nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Feed WHERE Type = 9"), 0);
    form.setKeywords("   ");
    EXPECT_TRUE(form.okEnabled()); // blanks are text to the button
}

TEST_F(SearchFolderDialogTest, OkAddsTheFolderLastInSearchFoldersWithTheKeywordsAsItsQuery) {
    const int searchFolders = IdOfType(ntSearchFolders);
    // An existing folder under Search Folders, so "added last" has something to come after.
    const int first = Add("older query", searchFolders, ntSearchFolder);
    TNewSearchFolderForm form;
    form.setKeywords("\"marine reptile\" -dinosaur");
    ASSERT_TRUE(form.confirm());
    ASSERT_NE(form.addedFolder(), nullptr);
    const int id = form.addedFolder()->id;
    EXPECT_EQ(ParentId(id), searchFolders);
    EXPECT_EQ(ParentId(first), searchFolders);
    // The new folder's LI must exceed the older one's RI. For example, if the older spans LI 4 to
    // RI 5, the new one's LI is 6 or more.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Feed a, Feed b WHERE a.Id = " + std::to_string(first) +
                    " AND b.Id = " + std::to_string(id) + " AND b.LI > a.RI"),
              1);
    Statement q = Db().Prepare("SELECT Title, Description, Type FROM Feed WHERE Id = :Id");
    q.Bind("Id", id);
    ASSERT_TRUE(q.Step());
    // The keywords are stored as both Title and Description.
    EXPECT_EQ(q.Text(0), "\"marine reptile\" -dinosaur");
    EXPECT_EQ(q.Text(1), "\"marine reptile\" -dinosaur");
    EXPECT_EQ(q.Int(2), 9);
}

TEST_F(SearchFolderDialogTest, BlankKeywordsCloseTheDialogButAddNothing) {
    TNewSearchFolderForm form;
    form.setKeywords("  \t ");
    // Blank keywords enable OK (see above), and confirming closes the dialog but adds no folder.
    EXPECT_TRUE(form.confirm());
    EXPECT_EQ(form.addedFolder(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Feed WHERE Type = 9"), 0);
}

TEST_F(SearchFolderDialogTest, WithoutSearchFoldersTheStoreRefusesAndTheDialogStaysOpen) {
    // Removing the Type 5 rows makes the store refuse the add.
    Db().Execute("DELETE FROM Feed WHERE Type = 5");
    TNewSearchFolderForm form;
    watchErrors(form);
    form.setKeywords("fossil");
    // The dialog stays open with one error naming "Search Folders", and the typed keywords are
    // kept for another try.
    EXPECT_FALSE(form.confirm());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Search Folders"), std::string::npos) << errors[0];
    EXPECT_EQ(form.keywords(), "fossil");
}

TEST_F(SearchFolderDialogTest, PropertiesShowTheDisplayTitleAndSaveTitleAndKeywords) {
    const int id = Add("fossil", IdOfType(ntSearchFolders), ntSearchFolder);
    TSearchFolderPropertiesForm form;
    EXPECT_EQ(form.windowTitle(), "Search Folder Properties");
    ASSERT_TRUE(form.loadFolder(id));
    // With no UserEditedTitle the Title is shown.
    EXPECT_EQ(form.titleText(), "fossil"); // no user title yet: the title
    EXPECT_EQ(form.keywordsText(), "fossil");
    form.setTitleText("Fossils");
    form.setKeywordsText("fossil OR shell");
    // Apply writes the shown title to UserEditedTitle and the keywords to Description, leaving
    // Title as "fossil".
    form.findChild<QPushButton*>("btnApply")->click();
    EXPECT_TRUE(form.applied());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Feed WHERE Id = " + std::to_string(id) +
                    " AND UserEditedTitle = 'Fossils' AND Description = 'fossil OR shell' AND "
                    "Title = 'fossil'"),
              1);

    // A fresh form loads what Apply saved, showing the user title over the original.
    TSearchFolderPropertiesForm again;
    ASSERT_TRUE(again.loadFolder(id));
    EXPECT_EQ(again.titleText(), "Fossils");
    EXPECT_EQ(again.keywordsText(), "fossil OR shell");
}

TEST_F(SearchFolderDialogTest, AFolderThatIsGoneIsNotWrittenOver) {
    const int id = Add("fossil", IdOfType(ntSearchFolders), ntSearchFolder);
    TSearchFolderPropertiesForm form;
    watchErrors(form);
    ASSERT_TRUE(form.loadFolder(id));
    // Deleted after loading, so applyChanges meets a row that is gone.
    Db().Execute("DELETE FROM Feed WHERE Id = " + std::to_string(id));
    form.setKeywordsText("shell");
    // Apply fails with one error and does not recreate the folder.
    EXPECT_FALSE(form.applyChanges());
    EXPECT_FALSE(form.applied());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Feed WHERE Type = 9"), 0);

    // Loading a missing id fails and leaves the title empty. Applying still refuses, each failure
    // adding one error, two in all.
    TSearchFolderPropertiesForm missing;
    watchErrors(missing);
    EXPECT_FALSE(missing.loadFolder(id));
    EXPECT_EQ(missing.titleText(), "");
    EXPECT_FALSE(missing.applyChanges());
    EXPECT_EQ(errors.size(), 2u);
}

} // namespace
} // namespace brontle::test
