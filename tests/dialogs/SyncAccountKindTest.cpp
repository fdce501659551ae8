// The account dialog's choice of server: a Google Reader API account logs in at its ClientLogin
// with the API password the dialog asks for, and is stored as that kind.
#include "dialogs/FormSyncAccount.h"

#include "dialogs/DialogTestSupport.h"
#include "support/LocalHttpServer.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace brontle::test {
namespace {

class SyncAccountKindTest : public DialogStoreTest {};

// The stub ClientLogin answers 401 unless the posted body carries exactly "Passwd=api-pw". So the
// first OK, with the web password, must fail and the second, with the API password, must succeed.
// Reports go to a vector rather than a message box so they can be counted.
TEST_F(SyncAccountKindTest, AGoogleReaderServerIsChosenAskedForItsApiPasswordAndStored) {
    LocalHttpServer server;
    server.Post("/api/greader.php/accounts/ClientLogin",
                [](const httplib::Request& request, httplib::Response& response) {
                    // Any body without that exact field gets a 401 with a plain-text reason. The
                    // dialog has to turn this case into a hint about the API password.
                    if (request.body.find("Passwd=api-pw") == std::string::npos) {
                        response.status = 401;
                        response.set_content("Unauthorized!\n", "text/plain");
                        return;
                    }
                    response.set_content("SID=admin/ab\nLSID=null\nAuth=admin/ab\n",
                                         "text/plain");
                });
    TSyncAccountForm form(nullptr, THttpClientSettings{});
    std::vector<std::string> reported;
    // The reporter receives every error text the dialog would show, which keeps a modal box from
    // blocking the test.
    form.setErrorReporter([&](QWidget*, const std::string& text) { reported.push_back(text); });
    form.show();
    auto* kind = Control<QComboBox>(&form, "cbKind");
    auto* note = Control<QLabel>(&form, "lblApiPassword");
    // Before setKind the combo shows its first kind and the API-password note is hidden. Only the
    // Google Reader kind reveals the note.
    EXPECT_EQ(kind->currentText().toStdString(), "Tiny Tiny RSS");
    EXPECT_FALSE(note->isVisible());
    form.setKind(TSyncKind::GoogleReader);
    EXPECT_EQ(kind->currentText().toStdString(), kSyncKindGreaderChoice);
    EXPECT_TRUE(note->isVisible());

    form.setFields("FreshRSS", server.Url("/"), "admin", "web-pw");
    Control<QPushButton>(&form, "btnOk")->click();
    // Exactly one report is expected, and addedAccount stays empty, so a refused login neither
    // stores an account nor reports twice.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported.front().find("API password"), std::string::npos) << reported.front();
    EXPECT_FALSE(form.addedAccount().has_value());

    form.setFields("FreshRSS", server.Url("/"), "admin", "api-pw");
    Control<QPushButton>(&form, "btnOk")->click();
    ASSERT_TRUE(form.addedAccount().has_value());
    EXPECT_EQ(form.addedAccount()->kind, TSyncKind::GoogleReader);
    // Both the dialog's result and the stored row are checked, so the kind has to reach the store
    // and not just the returned value.
    EXPECT_EQ(FindSyncAccount("FreshRSS")->kind, TSyncKind::GoogleReader);
}

} // namespace
} // namespace brontle::test
